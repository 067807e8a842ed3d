#include "room/EventHandlerSlot.h"

#include <algorithm>
#include <vector>

namespace orvo {

namespace {
// The slots whose calls are running on this thread, innermost last, so that set() does not
// wait for a call that is its own caller.
thread_local std::vector<const EventHandlerSlot*> tRunningCalls;
} // namespace

IOrvoEngineEventHandler* EventHandlerSlot::get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handler_;
}

void EventHandlerSlot::set(IOrvoEngineEventHandler* handler) {
    const int mine =
        static_cast<int>(std::count(tRunningCalls.begin(), tRunningCalls.end(), this));
    std::unique_lock<std::mutex> lock(mutex_);
    handler_ = handler;
    idle_.wait(lock, [this, mine] { return running_ <= mine; });
}

IOrvoEngineEventHandler* EventHandlerSlot::enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!handler_)
        return nullptr;
    ++running_;
    tRunningCalls.push_back(this);
    return handler_;
}

void EventHandlerSlot::leave() {
    tRunningCalls.pop_back();
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    idle_.notify_all();
}

} // namespace orvo
