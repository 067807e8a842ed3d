/*
 * Counts references and stores API answers under one mutex, with one condition variable for both
 * kinds of wait. The count starts at 1 for the test itself, which references and waitReferences
 * subtract again. An answer first runs the hook, then is recorded, then wakes the waiters.
 */
#include "tests/support/RecordingApiObserver.h"

namespace orvo {

int RecordingApiObserver::AddRef() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ++references_;
}

int RecordingApiObserver::Release() {
    // Notified under the lock: a waiter may destroy the observer as soon as it sees the count.
    std::lock_guard<std::mutex> lock(mutex_);
    // Notifying before the decrement is fine, because a woken waiter needs mutex_ and so sees the
    // new count.
    changed_.notify_all();
    return --references_;
}

int RecordingApiObserver::references() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // After two AddRef calls references_ is 3 and the result is 2.
    return references_ - 1;
}

bool RecordingApiObserver::waitReferences(int count, std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return references_ - 1 == count; });
}

void RecordingApiObserver::OnApiResult(const HttpApiRequest& request,
                                       const HttpApiResponse& response, uint32_t attempts) {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The hook is copied under the lock but called without it, so it may call results or
        // setOnResult without a deadlock.
        hook = hook_;
    }
    if (hook)
        hook();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back(Result{request, response, attempts});
    }
    changed_.notify_all();
}

void RecordingApiObserver::setOnResult(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<RecordingApiObserver::Result> RecordingApiObserver::results() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
}

size_t RecordingApiObserver::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_.size();
}

bool RecordingApiObserver::waitFor(size_t count, std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return results_.size() >= count; });
}

} // namespace orvo
