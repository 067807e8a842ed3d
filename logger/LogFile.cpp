#include "logger/LogFile.h"

#include "common/FileUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvo {

namespace {

constexpr mode_t kLogFolderMode = 0700;
constexpr mode_t kLogFileMode = 0600;
// How long a caller waiting for another's write yields before it sleeps.
constexpr int kWaitYields = 200;

// O_NOFOLLOW refuses a link at the path itself; O_NONBLOCK keeps a FIFO there from blocking
// the open, and the type check then refuses it.
int openRegularFile(const std::string& path) {
    const int fd = open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        kLogFileMode);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

LogFile::LogFile(const std::string& path, uint32_t maxSize) : maxSize_(maxSize), fd_(-1) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !isDirectory(path.substr(0, slash)))
        makeDirectories(path.substr(0, slash).c_str(), kLogFolderMode);
    fd_ = openRegularFile(path);
}

LogFile::~LogFile() {
    if (fd_ >= 0)
        close(fd_);
}

void LogFile::append(const std::string& record) {
    if (fd_ < 0)
        return;
    std::unique_lock<std::mutex> lock(lock_);
    pending_ += record;
    pending_ += '\n';
    const uint64_t line = ++appendedLines_;
    // The first caller to find no write under way writes everything gathered so far; the others
    // wait for a write that holds their line.
    while (writtenLines_ < line) {
        if (writing_) {
            const uint64_t seen = writesDone_.load(std::memory_order_relaxed);
            lock.unlock();
            for (int i = 0; i < kWaitYields && writesDone_.load(std::memory_order_relaxed) == seen; ++i)
                std::this_thread::yield();
            lock.lock();
            if (writing_ && writesDone_.load(std::memory_order_relaxed) == seen) {
                ++sleepers_;
                written_.wait(lock);
                --sleepers_;
            }
            continue;
        }
        writing_ = true;
        batch_.swap(pending_);
        const uint64_t batchEnd = appendedLines_;
        lock.unlock();
        writeBatch();
        lock.lock();
        writing_ = false;
        writtenLines_ = batchEnd;
        writesDone_.fetch_add(1, std::memory_order_relaxed);
        if (sleepers_ > 0)
            written_.notify_all();
    }
}

void LogFile::writeBatch() {
    size_t done = 0;
    while (done < batch_.size()) {
        const ssize_t written = write(fd_, batch_.data() + done, batch_.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<size_t>(written);
    }
    batch_.clear();
    if (maxSize_ == 0 || done == 0)
        return;
    // An appending write leaves the offset at the file's end, which counts what other writers of
    // the file (another manager, another process) added and what an emptying from outside took:
    // the file as it is, without asking for its size.
    const off_t end = lseek(fd_, 0, SEEK_CUR);
    if (end >= 0 && static_cast<uint64_t>(end) >= maxSize_)
        (void)ftruncate(fd_, 0);
}

} // namespace orvo
