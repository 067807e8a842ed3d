#pragma once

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
    // Any thread, does not block on other log calls for longer than one write. Appends record
    // and a line break in one write; a file that has reached maxSize (when not 0) is then
    // emptied and starts again. Does nothing when the file is not open.
    void append(const std::string& record);

private:
    std::mutex writeLock_;
    const uint32_t maxSize_;
    int fd_;
};

} // namespace orvo
