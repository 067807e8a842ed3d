#pragma once

#include <pthread.h>

namespace orvo {

// A shared mutex whose exclusive side is not starved by a stream of shared holders: once a thread
// waits for it, new shared holders wait behind it, so it gets the lock as soon as the holders of
// that moment let go. Usable with std::shared_lock and std::lock_guard, and ready before any
// constructor of the program runs. A thread must never take the shared side while it holds
// either side: an exclusive waiter in between would make it wait for itself.
class WriterFirstSharedMutex {
public:
    constexpr WriterFirstSharedMutex() = default;
    // No destructor: the lock holds nothing to give back, and a copy left held for good (a forked
    // child's) is never destroyed while held, at exit either.
    WriterFirstSharedMutex(const WriterFirstSharedMutex&) = delete;
    WriterFirstSharedMutex& operator=(const WriterFirstSharedMutex&) = delete;

    // Any thread; blocks while anyone holds either side.
    void lock();
    // The thread that holds the exclusive side.
    void unlock();
    // Any thread; blocks while the exclusive side is held or waited for.
    void lock_shared();
    // A thread that holds the shared side.
    void unlock_shared();

private:
    // The default lets shared holders in while a writer waits, so overlapping ones keep it out.
    pthread_rwlock_t lock_ = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;
};

} // namespace orvo
