#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvo {

class IOrvoChannel;

// How a recorder writes a callback's text argument: as it is, "(null)" for a null one.
inline std::string argText(const char* value) {
    return value ? value : "(null)";
}

// What a recording handler heard, in order of arrival: each callback as a short text with the
// thread it came on and, for the channel form, the channel.
// Thread contract: any thread; the waits block the caller until they hold or the deadline.
class RecordedEvents {
public:
    struct Event {
        std::string text;
        std::thread::id thread;
        IOrvoChannel* channel;  // null for the engine form
    };

    // Writes down a text heard on the calling thread.
    void add(IOrvoChannel* channel, std::string text);
    // Forgets the events so far.
    void clear();
    std::vector<Event> all() const;
    std::vector<std::string> texts() const;
    // The texts that start with prefix, in order.
    std::vector<std::string> textsStarting(const std::string& prefix) const;
    // The thread of each event, in the same order.
    std::vector<std::thread::id> threads() const;
    size_t count(const std::string& text) const;
    // True once `count` events with this exact text arrived, false at the deadline.
    bool waitFor(const std::string& text, size_t count, std::chrono::milliseconds deadline) const;
    // True once `total` events of any kind arrived, false at the deadline.
    bool waitForTotal(size_t total, std::chrono::milliseconds deadline) const;
    // The first text that starts with prefix, waiting for it; empty at the deadline.
    std::string waitForStarting(const std::string& prefix,
                                std::chrono::milliseconds deadline) const;

private:
    size_t countLocked(const std::string& text) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

} // namespace orvo
