#pragma once

#include "common/JsonValue.h"
#include "include/OrvoRecords.h"

namespace orvo {

class IChannelCore;

// The relay of the channel's media into other channels (at most
// ChannelMediaRelayConfiguration::kMaxDestinations): start, update and stop travel as
// "SDK_C2S" named "ChannelMediaRelayControl"; the server reports progress per destination with
// "ChannelMediaRelayState" notices (RoomNotifications). The destination tokens go to the
// server unchanged and never into a log line. Nothing is stored.
// Results: 113 (with onError(113, "")) when not joined (a leave's pause counts, and so does a
// leave begun before the request was handed over); 2 (with onError(2, "")) for a missing
// configuration or destination list, more than four destinations or a JSON text that does not
// parse; else 0, handed over ahead of any "leaveRoom".
// Thread: calling thread; the request is handed over under the channel's send gate
// (IChannelCore::handOverInRoom).
class MediaRelayRequests {
public:
    explicit MediaRelayRequests(IChannelCore& core) : core_(core) {}

    int startChannelMediaRelay(const ChannelMediaRelayConfiguration* config);
    int updateChannelMediaRelay(const ChannelMediaRelayConfiguration* config);
    int startChannelMediaRelayJson(const char* json);
    int updateChannelMediaRelayJson(const char* json);
    int stopChannelMediaRelay();

private:
    int sendConfiguration(const char* method, const char* action,
                          const ChannelMediaRelayConfiguration* config);
    // False (after onError(2, "")) for a null text or one that does not parse.
    bool parseRelayJson(const char* json, JsonValue& value);
    // 0, or 2 after onError(2, "") for a message too large to send.
    int send(const JsonValue& argument);

    IChannelCore& core_;
};

} // namespace orvo
