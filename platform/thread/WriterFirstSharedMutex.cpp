/*
 * Maps the exclusive and shared sides onto one pthread read-write lock, which has a single unlock
 * call for both.
 */
#include "platform/thread/WriterFirstSharedMutex.h"

namespace orvo {

void WriterFirstSharedMutex::lock() {
    pthread_rwlock_wrlock(&lock_);
}

void WriterFirstSharedMutex::unlock() {
    pthread_rwlock_unlock(&lock_);
}

void WriterFirstSharedMutex::lock_shared() {
    pthread_rwlock_rdlock(&lock_);
}

void WriterFirstSharedMutex::unlock_shared() {
    pthread_rwlock_unlock(&lock_);
}

} // namespace orvo
