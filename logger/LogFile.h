#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace orvo {

// The log manager's file. It is opened once and written through that descriptor only: a link
// at the path is refused rather than written through, and the size roll-over empties the same
// file in place instead of opening the path again, so the log never leaves its folder. Missing
// folders are created 0700 and a new file 0600, since the log may hold user ids and addresses.
class LogFile {
public:
    // Any thread. Creates what is missing and opens path for appending; isOpen() is false when
    // path is a link or anything but a regular file, or cannot be made.
    LogFile(const std::string& path, uint32_t maxSize);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Any thread; blocks until record is in the file, for at most two writes of other callers'
    // lines. Appends record and a line break; lines of concurrent callers are gathered and
    // written whole, in the order they came, one write for all of them. A file that has reached
    // maxSize (when not 0) after a write is then emptied and starts again. Does nothing when the
    // file is not open.
    void append(const std::string& record);

private:
    // Writes batch_ through the descriptor, then rolls the file over when it is full. Called by
    // one writer at a time, without the lock.
    void writeBatch();

    std::mutex lock_;
    std::condition_variable written_;
    std::string pending_;        // lines not yet taken by a writer, guarded by lock_
    uint64_t appendedLines_ = 0; // guarded by lock_
    uint64_t writtenLines_ = 0;  // guarded by lock_
    bool writing_ = false;       // guarded by lock_
    int sleepers_ = 0;           // callers waiting on written_, guarded by lock_
    // Counts finished writes; a waiter watches it for a moment before it sleeps, since a write
    // takes less time than putting a thread to sleep and waking it again.
    std::atomic<uint64_t> writesDone_{0};
    std::string batch_;          // owned by the writer while writing_
    const uint32_t maxSize_;
    int fd_;
};

} // namespace orvo
