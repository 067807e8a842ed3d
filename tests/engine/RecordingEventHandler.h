#pragma once

#include "include/IOrvoEngineEventHandler.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {

// An application handler that keeps the errors it hears, with the thread they came on, and
// can run a reaction inside the callback (to call back into the engine from there).
class RecordingEventHandler : public IOrvoEngineEventHandler {
public:
    struct Error {
        int code;
        std::string message;
        std::thread::id thread;
    };

    void onError(int code, const char* message) override {
        std::function<void(int)> reaction;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            errors_.push_back(Error{code, message ? message : "", std::this_thread::get_id()});
            reaction = reaction_;
        }
        if (reaction)
            reaction(code);
        std::lock_guard<std::mutex> lock(mutex_);
        ++finished_;
        changed_.notify_all();
    }

    // Runs inside every later onError, on the thread of the callback.
    void reactWith(std::function<void(int)> reaction) {
        std::lock_guard<std::mutex> lock(mutex_);
        reaction_ = std::move(reaction);
    }

    std::vector<Error> errors() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return errors_;
    }

    // True once count onError calls have returned, false when the deadline passed first.
    bool waitForErrors(size_t count,
                       std::chrono::milliseconds deadline = std::chrono::seconds(5)) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] { return finished_ >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Error> errors_;
    size_t finished_ = 0;
    std::function<void(int)> reaction_;
};

} // namespace orvo::test
