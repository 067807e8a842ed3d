#pragma once

#include "platform/thread/QueuedTask.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace orvo {

// A message-loop thread: runs posted and invoked work one task at a time, in FIFO order
// (delayed tasks by due time, then by post order).
//
// Thread contract: every method may be called from any thread. Work posted to a thread that is
// not running, or still queued when it stops, is destroyed without running; Invoke then
// returns a default-constructed value instead of blocking.
class Thread {
public:
    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Sets the name before Start. With a naming object, " 0x" and its address are appended.
    // The OS sees only the first 15 bytes; name() keeps the whole text.
    bool SetName(const std::string& name, const void* namingObject);
    std::string name() const;

    bool Start();
    // Asks the loop to quit after the running task and waits for its end (unless called on the
    // thread itself); queued tasks are dropped.
    void Stop();
    bool IsRunning() const;
    bool IsCurrent() const;

    void PostTask(std::unique_ptr<QueuedTask> task);
    void PostDelayedTask(std::unique_ptr<QueuedTask> task, int64_t delayMs);

    template <class Closure>
    void PostTask(Closure&& closure) {
        PostTask(makeTask(std::forward<Closure>(closure)));
    }
    template <class Closure>
    void PostDelayedTask(Closure&& closure, int64_t delayMs) {
        PostDelayedTask(makeTask(std::forward<Closure>(closure)), delayMs);
    }

    // Runs the functor on this thread while the caller waits and returns its result; runs it
    // directly when called on this thread. Never call it towards a thread that may be waiting
    // on the caller.
    template <class Functor>
    auto Invoke(Functor&& functor) -> decltype(functor());

    // The Thread object whose loop runs on the calling thread, or null.
    static Thread* Current();

private:
    struct Pending {
        int64_t dueMs;
        uint64_t order;
        std::unique_ptr<QueuedTask> task;
    };
    class InvokeWaiter;
    static bool runsLater(const Pending& a, const Pending& b);

    void run();
    void enqueue(std::unique_ptr<QueuedTask> task, int64_t delayMs);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Pending> queue_;  // heap ordered by (dueMs, order)
    uint64_t nextOrder_ = 0;
    bool running_ = false;
    bool quitting_ = false;
    std::string name_;
    std::thread thread_;
};

// Set by the task wrapper of Invoke when the task ran or was dropped.
class Thread::InvokeWaiter {
public:
    void finish() {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        done_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return finished_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
};

template <class Functor>
auto Thread::Invoke(Functor&& functor) -> decltype(functor()) {
    using Result = decltype(functor());
    if (IsCurrent())
        return functor();

    // The wrapper signals the waiter from its destructor, so a task dropped by Stop wakes the
    // caller as surely as one that ran.
    struct Signal {
        explicit Signal(std::shared_ptr<InvokeWaiter> w) : waiter(std::move(w)) {}
        Signal(Signal&&) = default;
        ~Signal() {
            if (waiter)
                waiter->finish();
        }
        std::shared_ptr<InvokeWaiter> waiter;
    };
    auto waiter = std::make_shared<InvokeWaiter>();
    if constexpr (std::is_void_v<Result>) {
        PostTask([signal = Signal{waiter}, &functor]() { functor(); });
        waiter->wait();
    } else {
        std::optional<Result> result;
        PostTask([signal = Signal{waiter}, &functor, &result]() { result.emplace(functor()); });
        waiter->wait();
        if (result)
            return std::move(*result);
        return Result{};
    }
}

} // namespace orvo
