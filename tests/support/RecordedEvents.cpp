/*
 * Keeps a list of events behind one mutex, appended by add and read through copies or blocking
 * waits. Each add wakes the waiters, which test the whole list again, so events that arrived
 * before a wait began count as well. The text and thread readers work on the copy from all() and
 * hold the lock only while it is made.
 */
#include "tests/support/RecordedEvents.h"

#include <algorithm>

namespace orvo {

void RecordedEvents::add(IOrvoChannel* channel, std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The thread id is taken here, so a handler must call add directly on the thread its callback
    // came on.
    events_.push_back(Event{std::move(text), std::this_thread::get_id(), channel});
    changed_.notify_all();
}

void RecordedEvents::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // No waiter is woken, since removing events cannot make a wait come true. Later waits count
    // from zero.
    events_.clear();
}

std::vector<RecordedEvents::Event> RecordedEvents::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<std::string> RecordedEvents::texts() const {
    std::vector<std::string> result;
    for (const Event& event : all())
        result.push_back(event.text);
    return result;
}

std::vector<std::string> RecordedEvents::textsStarting(const std::string& prefix) const {
    std::vector<std::string> result;
    // rfind from position 0 can match only at the start; an empty prefix matches every text.
    for (const Event& event : all())
        if (event.text.rfind(prefix, 0) == 0)
            result.push_back(event.text);
    return result;
}

std::vector<std::thread::id> RecordedEvents::threads() const {
    std::vector<std::thread::id> result;
    for (const Event& event : all())
        result.push_back(event.thread);
    return result;
}

size_t RecordedEvents::count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return countLocked(text);
}

bool RecordedEvents::waitFor(const std::string& text, size_t count,
                             std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping, so a count already reached returns at once. The
    // lock is released during the sleep, which lets add in.
    return changed_.wait_for(lock, deadline, [&] { return countLocked(text) >= count; });
}

bool RecordedEvents::waitForTotal(size_t total, std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return events_.size() >= total; });
}

std::string RecordedEvents::waitForStarting(const std::string& prefix,
                                            std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    std::string found;
    // The returned flag is not needed: found stays empty when no event matched in time.
    changed_.wait_for(lock, deadline, [&] {
        for (const Event& event : events_)
            if (event.text.compare(0, prefix.size(), prefix) == 0) {
                found = event.text;
                return true;
            }
        return false;
    });
    return found;
}

// The caller must hold mutex_. It is not recursive, so locking here would deadlock count and the
// waitFor condition.
size_t RecordedEvents::countLocked(const std::string& text) const {
    return static_cast<size_t>(std::count_if(events_.begin(), events_.end(),
                                             [&](const Event& e) { return e.text == text; }));
}

} // namespace orvo
