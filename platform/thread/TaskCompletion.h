#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace orvo {

// The end of work that another thread finishes later, perhaps not in the body it was posted
// with (a body queued behind a leave's pause). The caller waits for finish(); once the last
// copy of the finisher is dropped without finishing (a stopped thread destroyed the work), the
// wait ends with a default Result, as Thread::Invoke does for a dropped task.
// Thread contract: finish and wait from any thread; never wait on the thread that finishes.
template <class Result>
class TaskCompletion {
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        Result result{};

        void set(Result value) {
            std::lock_guard<std::mutex> lock(mutex);
            if (finished)
                return;
            result = std::move(value);
            finished = true;
            done.notify_all();
        }
    };
    // Ends the wait when the last finisher goes.
    struct DropGuard {
        std::shared_ptr<State> state;
        ~DropGuard() { state->set(Result{}); }
    };

public:
    // Copyable, so it can ride in a std::function.
    class Finisher {
    public:
        void finish(Result result) const { guard_->state->set(std::move(result)); }

    private:
        friend class TaskCompletion;
        explicit Finisher(std::shared_ptr<DropGuard> guard) : guard_(std::move(guard)) {}
        std::shared_ptr<DropGuard> guard_;
    };

    TaskCompletion() : state_(std::make_shared<State>()) {}

    // Call once, before handing the work on.
    Finisher finisher() { return Finisher(std::shared_ptr<DropGuard>(new DropGuard{state_})); }

    Result wait() {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->done.wait(lock, [this] { return state_->finished; });
        return state_->result;
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace orvo
