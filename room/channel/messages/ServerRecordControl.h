#pragma once

namespace orvo {

class RoomMessageSenders;
class IChannelCore;

// The server's recording of the room: each request is the custom message "RecordControl" whose
// data names the action ("actionMethod") and the recording state asked for ("recordState").
// Nothing is remembered: every call sends. Results as RoomMessageSenders::sendCustomMessage
// (0 sent, 113 not joined).
// Thread: calling thread.
class ServerRecordControl {
public:
    ServerRecordControl(IChannelCore& core, RoomMessageSenders& senders)
        : core_(core), senders_(senders) {}

    // recordType, convert and layout are the server's business and go out unchanged.
    int startServerRecord(int recordType, int convert, int layout);
    int stopServerRecord();
    int pauseServerRecord();
    int resumeServerRecord();

private:
    int send(const char* action, int recordState, bool withOptions, int recordType, int convert,
             int layout);

    IChannelCore& core_;
    RoomMessageSenders& senders_;
};

} // namespace orvo
