#pragma once

#include "common/JsonValue.h"
#include "room/ChannelSessionInfo.h"

#include <string>

namespace orvo {

inline constexpr const char* kJoinRoomEvent = "joinRoom";

// What the "joinRoom" body is made of: the channel's join values, the getconfig answer's room
// serial, join signature and client location, and the client information of the engine.
struct JoinRoomInputs {
    std::string userId;
    std::string channelId;
    std::string joinInfo;  // the application's join info text, "{}" when it gave none
    bool cdnLivePusher = false;
    bool localRecorder = false;
    bool cloudMediaSource = false;
    int channelProfile = 0;  // 0 communication, otherwise live broadcast
    int clientRole = 1;      // 2 audience, anything else host
    std::string serialId;
    std::string joinSignalSign;  // a secret: the body is never logged
    UserLocationInfo location;
    std::string sdkName;
    std::string sdkVersion;
    std::string osVersion;
    std::string deviceModel;
    std::string cpuArchitecture;
};

// The body the channel sends as "joinRoom" each time its signalling session comes up. Its text
// lists the keys in ascending byte order ("channelmode", "clientrole", ..., "sdkinfo",
// "signKey", ..., "version"). "clientActionid" is present only when a client-type flag is set
// (the last of cdnLivePusher, localRecorder, cloudMediaSource wins); "properties" only when
// joinInfo is JSON; "sdkinfo"."areaid" only when the area id is not empty. Pure, thread-safe.
JsonObject joinRoomBody(const JoinRoomInputs& inputs);

} // namespace orvo
