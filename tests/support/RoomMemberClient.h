#pragma once

#include "common/JsonValue.h"
#include "room/ChannelSessionInfo.h"
#include "tests/support/RecordingApiObserver.h"
#include "tests/support/RecordingSignalObserver.h"
#include "transport/SignalMessage.h"

#include <string>

namespace orvo {

class UdpClientMgr;

// One room member as a process of the library would be, without a channel: its own client
// manager, its getconfig call and its one signalling session named by the channel id, each
// message built and read with the channel's own codecs. For the other side of end-to-end tests
// against the loopback room server.
// Thread contract: one test thread; waits with deadlines and reports misses as test failures.
class RoomMemberClient {
public:
    RoomMemberClient(const std::string& apiHost, const std::string& channelId,
                     const std::string& userId);
    ~RoomMemberClient();
    RoomMemberClient(const RoomMemberClient&) = delete;
    RoomMemberClient& operator=(const RoomMemberClient&) = delete;

    // getconfig as the channel sends it, read as the channel reads it; an empty session when no
    // answer came in time.
    ChannelSessionInfo getConfig();
    // Connects the first signalling line and sends "joinRoom" as the channel builds it; the
    // acknowledgement's arguments.
    JsonArray join();
    // A message sent with needAck; the arguments of its acknowledgement.
    JsonArray request(const std::string& event, const std::string& args);
    void send(const std::string& event, const std::string& args, bool needAck);

    void closeSession();
    // Stops at once, sending nothing more, as a killed process would.
    void vanish();

    // The notification number `index` (from 0) this member received; waits for it.
    SignalMessage notification(size_t index);
    size_t notificationCount() const;

    // The arguments of a received text as an array; a text that does not parse fails the test.
    static JsonArray parsedArgs(const std::string& text);
    // The members every "publish" body of the channel carries, for `connectionId`.
    static JsonObject publishBody(const std::string& connectionId);
    // The arguments of a "publish" of that body alone: [body, ""].
    static std::string publishArgs(const std::string& connectionId);
    // The "joinRoom" body the channel builds for `userId` in `channelId` from the room check
    // answer `session`.
    static JsonObject joinBody(const std::string& userId, const std::string& channelId,
                               const ChannelSessionInfo& session);

private:
    const std::string userId_;
    const std::string channelId_;
    const std::string apiHost_;
    RecordingApiObserver api_;
    RecordingSignalObserver signal_;
    SignalMessage last_;
    UdpClientMgr* const mgr_;
};

} // namespace orvo
