#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace orvo {

// What a loopback test server has received, in arrival order, and how many byes its clients
// sent, so tests can wait for either with a deadline.
// Thread contract: any thread.
template <typename Item>
class ArrivalLog {
public:
    void add(Item item) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(std::move(item));
        }
        changed_.notify_all();
    }

    void addBye() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++byes_;
        }
        changed_.notify_all();
    }

    std::vector<Item> items() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_;
    }

    size_t byes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return byes_;
    }

    // False when fewer than `count` items have arrived by the deadline.
    bool waitItems(size_t count, std::chrono::milliseconds deadline) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] { return items_.size() >= count; });
    }

    bool waitByes(size_t count, std::chrono::milliseconds deadline) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] { return byes_ >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Item> items_;
    size_t byes_ = 0;
};

} // namespace orvo
