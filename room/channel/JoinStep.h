#pragma once

namespace orvo {

// How far a channel's join has come. The numbers are the ones the log and joinStep() show.
enum class JoinStep : int {
    kIdle = 0,          // not in a room (also after a leave's tail)
    kCheckingRoom = 1,  // getconfig sent, or a line being connected and joined
    kJoined = 2,        // "joinRoom" was acknowledged
};

} // namespace orvo
