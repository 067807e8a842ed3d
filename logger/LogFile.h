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
    // Any thread; blocks until record is in the file, for at most the write under way and the
    // one that takes record. Appends record and a line break; lines of concurrent callers are
    // gathered and written whole, in the order they came, one write for all of them. A file that
    // has reached maxSize (when not 0) after a write is then emptied and starts again. Does
    // nothing when the file is not open.
    void append(const std::string& record);

private:
    // A caller's line while it waits for its write; it lives on the caller's stack.
    struct WaitingLine {
        const std::string* record;
        WaitingLine* next;
        std::atomic<bool> written{false};
    };

    // The writer: takes every waiting line, writes them and tells their callers. Called by the
    // one caller that set writing_.
    void writeWaitingLines();
    // Clears writing_ and wakes the callers that went to sleep meanwhile.
    void endWriting();
    // Returns once line is written or no write is under way: watches for about one write's
    // time, then yields its core a while, then sleeps.
    void awaitWrite(const WaitingLine& line);
    // Writes batch_ through the descriptor, then rolls the file over when it is full. Called by
    // the writer only.
    void writeBatch();

    // Lines not yet taken by a writer, newest first.
    std::atomic<WaitingLine*> waiting_{nullptr};
    std::atomic<bool> writing_{false};
    // Callers asleep on written_ (under sleepLock_), so a writer that finds none skips the wake.
    std::atomic<int> sleepers_{0};
    std::mutex sleepLock_;
    std::condition_variable written_;
    std::string batch_;          // owned by the writer
    const uint32_t maxSize_;
    int fd_;
};

} // namespace orvo
