#pragma once

#include "platform/thread/CallbackTracker.h"
#include "platform/thread/Thread.h"

#include <memory>
#include <mutex>

namespace orvo {

// Posts owned closures to a thread without waiting. Closures still queued when the invoker is
// destroyed do not run; the destructor waits for one that is running on another thread.
class AsyncInvoker {
public:
    AsyncInvoker();
    ~AsyncInvoker();
    AsyncInvoker(const AsyncInvoker&) = delete;
    AsyncInvoker& operator=(const AsyncInvoker&) = delete;

    // Any thread. The closure owns copies of its arguments; it runs on target, or never.
    template <class Closure>
    void AsyncInvoke(Thread* target, Closure&& closure) {
        if (!target)
            return;
        target->PostTask([state = state_, closure = std::forward<Closure>(closure)]() mutable {
            if (state->enter()) {
                closure();
                state->leave();
            }
        });
    }

private:
    class State {
    public:
        bool enter();
        void leave();
        void close();

    private:
        std::mutex mutex_;
        CallbackTracker calls_;
        bool closed_ = false;
    };

    std::shared_ptr<State> state_;
};

} // namespace orvo
