#pragma once

#include <mutex>

namespace orvo {

// Recursive lock: the holder may take it again, since work under the channel-map lock can
// reach the application, which may call back into the engine on the same thread.
// Thread: any; Enter blocks while another thread holds the lock.
class CriticalSection {
public:
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    bool TryEnter() { return mutex_.try_lock(); }

    // For std::lock_guard and std::unique_lock.
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a CriticalSection for its scope. Thread: the one that made it; may block in Enter.
class CritScope {
public:
    explicit CritScope(CriticalSection* section) : section_(section) { section_->Enter(); }
    ~CritScope() { section_->Leave(); }
    CritScope(const CritScope&) = delete;
    CritScope& operator=(const CritScope&) = delete;

private:
    CriticalSection* section_;
};

} // namespace orvo
