#pragma once

#include <algorithm>
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace orvo {

// One call made into a stand-in library.
struct JournalEntry {
    std::string method;
    std::string arguments;
    std::string threadName;  // the first 15 bytes of the calling thread's name
    std::thread::id threadId;
};

// The calls a stand-in library received, in order, for tests to read back.
// Thread: any; every method locks.
class CallJournal {
public:
    void record(const std::string& method, const std::string& arguments = {}) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(JournalEntry{method, arguments, name, std::this_thread::get_id()});
        changed_.notify_all();
    }

    std::vector<JournalEntry> entries() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }

    // The method names in call order.
    std::vector<std::string> methods() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> names;
        for (const JournalEntry& entry : entries_)
            names.push_back(entry.method);
        return names;
    }

    int count(const std::string& method) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
            [&](const JournalEntry& entry) { return entry.method == method; }));
    }

    // True once method has been called at least times times, false when the deadline passed
    // first.
    bool waitFor(const std::string& method, std::chrono::milliseconds deadline,
                 int times = 1) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] {
            return std::count_if(entries_.begin(), entries_.end(), [&](const JournalEntry& entry) {
                return entry.method == method;
            }) >= times;
        });
    }

    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<JournalEntry> entries_;
};

} // namespace orvo
