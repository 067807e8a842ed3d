#pragma once

#include "tools/roomserver/RelayText.h"

#include <string>
#include <vector>

namespace orvo {

// One notification the signalling server sends: to the session `member`, the event with its
// argument text ("[...]"), which the deliveries of one notification to many members share.
struct RoomDelivery {
    std::string member;
    std::string event;
    RelayText args;
};

// What the room logic makes of one message or one ended session: the argument text of the
// "-ack" (sent only when the message carried an id), the notifications to other members in
// the order they are to go out, and one readable line of what happened (empty: nothing worth
// a line).
struct RoomReply {
    std::string ackArgs;
    std::vector<RoomDelivery> notifications;
    std::string line;
};

} // namespace orvo
