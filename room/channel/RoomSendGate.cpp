/*
 * One mutex covers both the open check and the hand-over, so close() waits for a hand-over already
 * running before it returns.
 */
#include "room/channel/RoomSendGate.h"

namespace orvo {

void RoomSendGate::open() {
    std::lock_guard<std::mutex> lock(lock_);
    open_ = true;
}

void RoomSendGate::close() {
    std::lock_guard<std::mutex> lock(lock_);
    open_ = false;
}

bool RoomSendGate::passIfOpen(const std::function<void()>& handOver) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!open_)
        return false;
    handOver();
    return true;
}

} // namespace orvo
