#pragma once

#include "common/JsonValue.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvo {

class IChannelCore;

// Moving the local user into another channel and back ("joinOtherRoom" with the target, or the
// own channel id, as first value and tag), and opaque messages to server-side services
// ("SASS_C2SMSG"). The acknowledgements of "joinOtherRoom" are the join flow's.
// The room the application was moved into is kept, so a rejoin (which goes back into the
// channel's own room) moves there again with the same option.
// Results: 113 (with onError(113, "")) when not joined; joinOtherChannel_i -1 for the own
// channel id; sendSassMsg2Server_i 2 (no callback) for a JSON text that does not parse; else 0.
// Thread: engine thread (the facade waits for the body).
class OtherRooms {
public:
    explicit OtherRooms(IChannelCore& core) : core_(core) {}

    // An option text that is empty or does not parse goes out as null.
    int joinOtherChannel_i(const std::string& channelId, const std::string& options);
    int leaveOtherChannel_i(const std::string& options);
    int sendSassMsg2Server_i(const std::string& text, const std::string& json);
    // The move with this tag has its answer; false when none was waiting for one.
    bool moveAnswered(const std::string& tag);
    // The tags of the moves sent and not answered; none are kept afterwards.
    std::set<std::string> takeMovesInFlight();
    // The answer to the move with this tag was handled: the application is in that room (home
    // when the tag is the own id) when moved is true.
    void moveEnded(const std::string& tag, bool moved);
    // The application left the channel (or lost it): a later join starts at home.
    void forgetRoom();
    // After a rejoin: when the application was in another room, the move there is sent again
    // and true returned.
    bool moveBackAfterRejoin_i();
    // The application was moved into another room: a rejoin moves back there.
    bool awayFromHome() const { return !room_.empty(); }
    // The answer with this tag is that of the move sent again by moveBackAfterRejoin_i.
    bool isMoveBack(const std::string& tag) const { return movingBack_ && tag == room_; }

    // A notice of the room's members, streams and messages: (event, first argument).
    using RoomNotice = std::pair<std::string, JsonValue>;
    // While the move back is on its way, a room notice comes from the own room, where the
    // application is not: kept (true) for its answer, which drops them when the move succeeds
    // and hands them on after the own room's lists when it fails.
    bool holdDuringMoveBack(const std::string& event, const JsonValue& body);
    // The notices held since the move back was sent; none are kept afterwards.
    std::vector<RoomNotice> takeHeldNotices();

private:
    void setRoom(const std::string& room, JsonValue option);

    IChannelCore& core_;
    // Tag -> the option value sent with it, until the answer was handled.
    std::map<std::string, JsonValue> movesInFlight_;
    std::map<std::string, JsonValue> movesAnswered_;
    // The other room the application is in (empty at home) and the option it was moved with.
    std::string room_;
    JsonValue roomOptions_;
    bool movingBack_ = false;
    std::vector<RoomNotice> heldNotices_;
};

} // namespace orvo
