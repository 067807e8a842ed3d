/*
 * Follows the local user's moves between rooms by tag, the target channel id. A sent move waits in
 * movesInFlight_, goes to movesAnswered_ when its answer arrives, and is consumed by moveEnded,
 * which updates room_ and its option. After a rejoin moveBackAfterRejoin_i repeats the move to
 * room_, and room notices are queued until the answer's handler takes them. This state has no
 * lock: it relies on the engine thread, which the asserts check.
 */
#include "room/channel/messages/OtherRooms.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/join/JoinAckReader.h"
#include "room/channel/messages/MessageArgs.h"

#include <cassert>

namespace orvo {
namespace {

// A rejoin's answer is one round trip away from its move back's; a server flooding the
// window beyond this is not followed.
constexpr size_t kMaxHeldNotices = 4096;

// What the server tells of a room's members, streams and messages, as opposed to what it
// tells of the own session and connections (negotiation, stream failures, an eviction, a
// forced reconnection).
bool isRoomNotice(const std::string& event) {
    // An event not listed here is never held, so during a move back it is handled at once. A new
    // kind of room notice has to be added, or it would be applied to the wrong room.
    static const std::set<std::string> kRoomNotices = {
        "sendChatMessage", "participantJoined", "participantLeft",
        "pubMsg", "delMsg", "msgList",
        "onAddStream", "onRemoveStream", "onUpdateAttributeStream",
        "setProperty", "onSDK_C2S", "onAddPublishStreamUrl",
        "onRemovePublishStreamUrl", "onSetLiveTranscoding"};
    return kRoomNotices.count(event) != 0;
}

// On a parse failure a fresh null is returned, because value may hold what the reader had produced
// by then.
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
    // The own id as tag means the way home, so it cannot also name a move to another channel.
    if (channelId == core_.roomId())
        return kOrvoFailed;
    const JsonValue option = optionValue(options);
    if (const int unsent = reportUnsent(
            core_, core_.signalling().sendSignalMessage2(core_.roomId(), kJoinOtherRoomEvent,
                                                         JsonValue(channelId), option, true,
                                                         channelId)))
        return unsent;
    // Noted only once the message was accepted; a move that was not sent would otherwise wait for
    // an answer that cannot come.
    movesInFlight_[channelId] = option;
    return kOrvoOk;
}

int OtherRooms::leaveOtherChannel_i(const std::string& options) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] leaveOtherChannel opt=" << options << core_.logIds();
    if (const int refused = refuseUnlessJoined(core_))
        return refused;
    // Back home is a "joinOtherRoom" into the own channel; its answer is told by the tag.
    const JsonValue option = optionValue(options);
    if (const int unsent = reportUnsent(
            core_, core_.signalling().sendSignalMessage2(core_.roomId(), kJoinOtherRoomEvent,
                                                         JsonValue(core_.roomId()), option, true,
                                                         core_.roomId())))
        return unsent;
    movesInFlight_[core_.roomId()] = option;
    return kOrvoOk;
}

// The option is kept past the answer because moveEnded stores it with the room. A tag that is
// unknown or already answered gives false.
bool OtherRooms::moveAnswered(const std::string& tag) {
    assert(core_.onEngineThread());
    auto move = movesInFlight_.find(tag);
    if (move == movesInFlight_.end())
        return false;
    movesAnswered_[tag] = std::move(move->second);
    movesInFlight_.erase(move);
    return true;
}

// The moves count as answered from here on, so moveEnded can still find their options for the
// returned tags.
std::set<std::string> OtherRooms::takeMovesInFlight() {
    assert(core_.onEngineThread());
    std::set<std::string> moves;
    for (auto& [tag, option] : movesInFlight_) {
        moves.insert(tag);
        movesAnswered_[tag] = std::move(option);
    }
    movesInFlight_.clear();
    return moves;
}

// With own channel "a": ("b", true) sets room_ to "b", then ("c", false) leaves it at "b", and
// ("a", true) empties it. A failed move thus changes nothing, unless it was the move back.
void OtherRooms::moveEnded(const std::string& tag, bool moved) {
    assert(core_.onEngineThread());
    JsonValue option;
    auto move = movesAnswered_.find(tag);
    if (move != movesAnswered_.end()) {
        option = std::move(move->second);
        movesAnswered_.erase(move);
    }
    // Decided before setRoom runs, since that overwrites the room_ compared here.
    const bool movedBack = movingBack_ && tag == room_;
    if (movedBack)
        movingBack_ = false;
    // A failed move back is heard by the application: it is home.
    if (movedBack && !moved)
        setRoom("", JsonValue());
    else if (moved)
        setRoom(tag == core_.roomId() ? "" : tag, std::move(option));
}

// Room and option change together, so being home never leaves an old option behind.
void OtherRooms::setRoom(const std::string& room, JsonValue option) {
    room_ = room;
    roomOptions_ = room_.empty() ? JsonValue() : std::move(option);
}

// With both maps empty, a late answer finds no move and moveAnswered returns false.
void OtherRooms::forgetRoom() {
    assert(core_.onEngineThread());
    movesInFlight_.clear();
    movesAnswered_.clear();
    setRoom("", JsonValue());
    movingBack_ = false;
    heldNotices_.clear();
}

bool OtherRooms::holdDuringMoveBack(const std::string& event, const JsonValue& body) {
    assert(core_.onEngineThread());
    if (!movingBack_ || !isRoomNotice(event))
        return false;
    // A notice beyond the limit is dropped but still counts as held: returning false would let the
    // caller apply it to a room the user is not in.
    if (heldNotices_.size() < kMaxHeldNotices)
        heldNotices_.emplace_back(event, body);
    else
        ORVO_LOG_LINE(kSdkLogWarning) << "OrvoChannelImpl::holdDuringMoveBack dropped " << event
                                      << core_.logIds();
    return true;
}

std::vector<OtherRooms::RoomNotice> OtherRooms::takeHeldNotices() {
    assert(core_.onEngineThread());
    std::vector<RoomNotice> held;
    held.swap(heldNotices_);
    return held;
}

bool OtherRooms::moveBackAfterRejoin_i() {
    assert(core_.onEngineThread());
    if (room_.empty())
        return false;
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::moveBackAfterRejoin room=" << room_
                               << core_.logIds();
    core_.signalling().sendSignalMessage2(core_.roomId(), kJoinOtherRoomEvent, JsonValue(room_),
                                          roomOptions_, true, room_);
    // Registered like any other move, so its answer takes the same path. The option is copied, as
    // another rejoin may need roomOptions_ again.
    movesInFlight_[room_] = roomOptions_;
    movingBack_ = true;
    // Notices from an earlier, unfinished move back are discarded; holding starts afresh with this
    // one.
    heldNotices_.clear();
    return true;
}

int OtherRooms::sendSassMsg2Server_i(const std::string& text, const std::string& json) {
    assert(core_.onEngineThread());
    if (const int refused = refuseUnlessJoined(core_))
        return refused;
    // An empty text is sent as null, but one that does not parse is refused, unlike the options of
    // a move.
    JsonValue value;
    if (!json.empty() && !parseJson(json, value))
        return kOrvoErrInvalidArgument;
    return reportUnsent(core_, core_.signalling().sendSignalMessage2(
                                   core_.roomId(), "SASS_C2SMSG", JsonValue(text), value, false,
                                   ""));
}

} // namespace orvo
