#pragma once

#include <functional>
#include <mutex>

namespace orvo {

// Orders the messages an application's thread sends into the room against the start of a
// leave. Such a send checks that the room is open and hands its message to the transport
// under the gate; a leave closes the gate before it sends "leaveRoom". So every message that
// passed its check is handed over ahead of "leaveRoom", and none passes once the leave has
// begun, until a join opens the gate again.
// Thread: open and close on the engine thread; passIfOpen on any thread. The lock is held only
// for the check and the hand-over, never across a callback or a wait; it comes before the
// transport's own locks.
class RoomSendGate {
public:
    // The channel is in its room: sends pass from now on.
    void open();
    // Returns once no send is between its check and its hand-over; none passes afterwards.
    void close();
    // Runs handOver under the gate while it is open and answers true; false, without running
    // it, when closed. handOver must not call back into the channel.
    bool passIfOpen(const std::function<void()>& handOver);

private:
    std::mutex lock_;
    bool open_ = false;
};

} // namespace orvo
