#pragma once

#include <set>
#include <string>

namespace orvo {

class IChannelCore;

// Moving the local user into another channel and back ("joinOtherRoom" with the target, or the
// own channel id, as first value and tag), and opaque messages to server-side services
// ("SASS_C2SMSG"). The acknowledgements of "joinOtherRoom" are the join flow's.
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
    // The move with this tag has its answer.
    void moveAnswered(const std::string& tag) { movesInFlight_.erase(tag); }
    // The tags of the moves sent and not answered; none are kept afterwards.
    std::set<std::string> takeMovesInFlight();

private:
    IChannelCore& core_;
    std::set<std::string> movesInFlight_;
};

} // namespace orvo
