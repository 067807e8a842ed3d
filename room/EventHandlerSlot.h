#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace orvo {

// Holds an application's event handler so that it can be read on one thread and replaced on
// another: set() returns only when no call to the previous handler is still running on another
// thread, so the application may free a handler once it has been replaced. A call running on
// the replacing thread itself (a handler replacing itself) is not waited for.
// Thread: any. The handler is called without the slot's lock held.
template <class Handler>
class EventHandlerSlot {
public:
    Handler* get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return handler_;
    }

    void set(Handler* handler) {
        const int mine = static_cast<int>(
            std::count(runningCalls().begin(), runningCalls().end(), this));
        std::unique_lock<std::mutex> lock(mutex_);
        handler_ = handler;
        idle_.wait(lock, [this, mine] { return running_ <= mine; });
    }

    // Calls notify(handler) when a handler is set; returns whether one was.
    template <class Notify>
    bool call(Notify&& notify) {
        Handler* handler = enter();
        if (!handler)
            return false;
        notify(handler);
        leave();
        return true;
    }

private:
    // The slots whose calls are running on this thread, innermost last, so that set() does not
    // wait for a call that is its own caller.
    static std::vector<const EventHandlerSlot*>& runningCalls() {
        thread_local std::vector<const EventHandlerSlot*> calls;
        return calls;
    }

    Handler* enter() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!handler_)
            return nullptr;
        ++running_;
        runningCalls().push_back(this);
        return handler_;
    }

    void leave() {
        runningCalls().pop_back();
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        idle_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    Handler* handler_ = nullptr;
    int running_ = 0;
};

} // namespace orvo
