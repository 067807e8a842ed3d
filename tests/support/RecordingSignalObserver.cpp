/*
 * Collects signalling callbacks into one list that a test can copy, count or wait on. Each
 * callback builds an Event, leaving the fields it has no data for empty or zero, and passes it to
 * record(), which appends under mutex_ and then wakes the waiters. The reference count shares that
 * mutex but never affects the object's lifetime.
 */
#include "tests/support/RecordingSignalObserver.h"

#include <algorithm>

namespace orvo {

int RecordingSignalObserver::AddRef() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ++references_;
}

int RecordingSignalObserver::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    return --references_;
}

int RecordingSignalObserver::references() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count starts at 1 for the test's own hold, so that one is taken off: after a single
    // AddRef() the field is 2 and this returns 1.
    return references_ - 1;
}

void RecordingSignalObserver::record(Event event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    // Notified after the lock is gone, so a woken waiter need not block on mutex_ again.
    changed_.notify_all();
}

void RecordingSignalObserver::OnConnected(const char* name) {
    record(Event{Kind::Connected, name, {}, {}, 0});
}

void RecordingSignalObserver::OnRecvAck(const char* name, const SignalMessage& sent,
                                        const SignalMessage& ack) {
    record(Event{Kind::Ack, name, sent, ack, 0});
}

void RecordingSignalObserver::OnRecvNotify(const char* name, const SignalMessage& message) {
    record(Event{Kind::Notify, name, {}, message, 0});
}

void RecordingSignalObserver::OnError(const char* name, int32_t code) {
    record(Event{Kind::Error, name, {}, {}, code});
}

void RecordingSignalObserver::OnBye(const char* name) {
    record(Event{Kind::Bye, name, {}, {}, 0});
}

std::vector<RecordingSignalObserver::Event> RecordingSignalObserver::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

// The caller must hold mutex_; locking it here would deadlock count() and waitFor(), as std::mutex
// is not recursive.
size_t RecordingSignalObserver::countLocked(Kind kind) const {
    return static_cast<size_t>(std::count_if(events_.begin(), events_.end(),
                                             [&](const Event& event) { return event.kind == kind; }));
}

size_t RecordingSignalObserver::count(Kind kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return countLocked(kind);
}

bool RecordingSignalObserver::waitFor(Kind kind, size_t count,
                                      std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before sleeping, so events that arrived earlier count too.
    return changed_.wait_for(lock, deadline, [&] { return countLocked(kind) >= count; });
}

} // namespace orvo
