#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>

namespace orvo {

class IEngineCore;
class OrvoChannelImpl;

// The room services the default channel carries out for the engine: library files, server
// recording, other rooms, targeted publishing, SASS messages, CDN push and live transcoding,
// media relay and speaker capture. Each operation only checks and forwards: not initialised
// gives onError(7, "") and 7 (the four recording operations -1, the library seek and pause
// nothing); no default channel gives -1 (or nothing) without a callback; otherwise the
// channel's operation of the same name with the same arguments, and its result. None logs.
// Thread: every operation runs on the calling thread, holding the default channel and the
// engine for its length (ApplicationCallHold); the other-room operations wait for their body on
// the engine thread.
class RoomServiceForwarders {
public:
    explicit RoomServiceForwarders(IEngineCore& core) : core_(core) {}

    int playAVFileFromLibrary(const char* url, const char* streamInfo);
    int unplayAVFileFromLibrary(const char* url);
    void seekAVFileFromLibrary(const char* url, uint64_t position);
    void pauseAVFileFromLibrary(const char* url, bool pause);
    int startServerRecord(int recordType, int convert, int layout);
    int stopServerRecord();
    int pauseServerRecord();
    int resumeServerRecord();
    int joinOtherChannel(const char* channelId, const char* optionsJson);
    int leaveOtherChannel(const char* optionsJson);
    int setAVFileFromLibraryToID(const char* url, const char* toID, const char* userId);
    int setPublishToID(const char* sourceId, const char* toID);
    int sendSassMsg2Server(const char* firstJson, const char* secondJson);
    int publishWithToID(const char* sourceId, const char* toID);
    int addPublishStreamUrl(const char* url);
    int removePublishStreamUrl(const char* url);
    int setLiveTranscoding(const LiveTranscoding* settings);
    int setLiveTranscodingJson(const char* json);
    int startChannelMediaRelay(const ChannelMediaRelayConfiguration* config);
    int updateChannelMediaRelay(const ChannelMediaRelayConfiguration* config);
    int startChannelMediaRelayJson(const char* json);
    int updateChannelMediaRelayJson(const char* json);
    int stopChannelMediaRelay();
    int startSpeakerCaptureWhileSharing();
    int stopSpeakerCaptureWhileSharing();

private:
    // The common steps with the answer for an engine that is not initialised.
    template <class Call>
    int forward(int notInitialized, Call&& call);

    IEngineCore& core_;
};

} // namespace orvo
