#pragma once

#include "platform/thread/CallbackTracker.h"

#include <mutex>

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
        replace(handler);
        waitIdle();
    }
    // set() in two steps, for a thread that must not wait itself (the wait may be done later
    // by a thread that may): replace returns at once, calls that started before it may still
    // run; waitIdle returns once those of other threads have ended.
    void replace(Handler* handler) {
        std::lock_guard<std::mutex> lock(mutex_);
        handler_ = handler;
    }
    void waitIdle() { calls_.waitIdle(this); }

    // Calls notify(handler) when a handler is set; returns whether one was.
    template <class Notify>
    bool call(Notify&& notify) {
        Handler* handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            handler = handler_;
            if (!handler)
                return false;
            calls_.begin(this);
        }
        notify(handler);
        calls_.end(this);
        return true;
    }

private:
    mutable std::mutex mutex_;
    CallbackTracker calls_;
    Handler* handler_ = nullptr;
};

} // namespace orvo
