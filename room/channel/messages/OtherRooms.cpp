#include "room/channel/messages/OtherRooms.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/join/JoinAckReader.h"
#include "room/channel/messages/MessageArgs.h"

#include <cassert>

namespace orvo {
namespace {

JsonValue optionValue(const std::string& options) {
    JsonValue value;
    if (options.empty() || !parseJson(options, value))
        return JsonValue();
    return value;
}

} // namespace

int OtherRooms::joinOtherChannel_i(const std::string& channelId, const std::string& options) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] joinOtherChannel opt=" << options << " cid:"
                               << channelId << " uid:" << core_.localUserId();
    if (const int refused = refuseUnlessJoined(core_))
        return refused;
    if (channelId == core_.roomId())
        return kOrvoFailed;
    if (const int unsent = reportUnsent(
            core_, core_.signalling().sendSignalMessage2(core_.roomId(), kJoinOtherRoomEvent,
                                                         JsonValue(channelId),
                                                         optionValue(options), true, channelId)))
        return unsent;
    movesInFlight_.insert(channelId);
    return kOrvoOk;
}

int OtherRooms::leaveOtherChannel_i(const std::string& options) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] leaveOtherChannel opt=" << options << core_.logIds();
    if (const int refused = refuseUnlessJoined(core_))
        return refused;
    // Back home is a "joinOtherRoom" into the own channel; its answer is told by the tag.
    if (const int unsent = reportUnsent(
            core_, core_.signalling().sendSignalMessage2(core_.roomId(), kJoinOtherRoomEvent,
                                                         JsonValue(core_.roomId()),
                                                         optionValue(options), true,
                                                         core_.roomId())))
        return unsent;
    movesInFlight_.insert(core_.roomId());
    return kOrvoOk;
}

std::set<std::string> OtherRooms::takeMovesInFlight() {
    assert(core_.onEngineThread());
    std::set<std::string> moves;
    moves.swap(movesInFlight_);
    return moves;
}

int OtherRooms::sendSassMsg2Server_i(const std::string& text, const std::string& json) {
    assert(core_.onEngineThread());
    if (const int refused = refuseUnlessJoined(core_))
        return refused;
    JsonValue value;
    if (!json.empty() && !parseJson(json, value))
        return kOrvoErrInvalidArgument;
    return reportUnsent(core_, core_.signalling().sendSignalMessage2(
                                   core_.roomId(), "SASS_C2SMSG", JsonValue(text), value, false,
                                   ""));
}

} // namespace orvo
