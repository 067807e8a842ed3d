#include "logger/LogFile.h"

#include "common/FileUtils.h"
#include "platform/thread/SpinWait.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvo {

namespace {

constexpr mode_t kLogFolderMode = 0700;
constexpr mode_t kLogFileMode = 0600;
// A caller waiting for another's write watches it on its core for about one write's time, since a
// write takes less than putting a thread to sleep and waking it again; then it yields its core a
// while, in case the writer waits for one, and only then sleeps.
constexpr std::chrono::microseconds kWatchWrite{4};
constexpr int kWatchesPerClockRead = 32;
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
    WaitingLine mine{&record, waiting_.load(std::memory_order_relaxed)};
    while (!waiting_.compare_exchange_weak(mine.next, &mine, std::memory_order_release,
                                           std::memory_order_relaxed)) {
    }
    // The first caller to find no write under way writes every line waiting so far; the others
    // wait for a write that holds their line.
    while (!mine.written.load(std::memory_order_acquire)) {
        if (writing_.load(std::memory_order_relaxed) ||
            writing_.exchange(true, std::memory_order_acquire)) {
            awaitWrite(mine);
            continue;
        }
        if (!mine.written.load(std::memory_order_acquire))
            writeWaitingLines();
        endWriting();
    }
}

void LogFile::writeWaitingLines() {
    WaitingLine* newest = waiting_.exchange(nullptr, std::memory_order_acquire);
    WaitingLine* oldest = nullptr;
    while (newest) {
        WaitingLine* const next = newest->next;
        newest->next = oldest;
        oldest = newest;
        newest = next;
    }
    for (const WaitingLine* line = oldest; line; line = line->next) {
        batch_ += *line->record;
        batch_ += '\n';
    }
    writeBatch();
    while (oldest) {
        WaitingLine* const next = oldest->next;
        // Its caller may return and drop the line at once.
        oldest->written.store(true, std::memory_order_seq_cst);
        oldest = next;
    }
}

void LogFile::endWriting() {
    writing_.store(false, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) == 0)
        return;
    // Taking the lock waits for a caller between counting itself and going to sleep.
    std::lock_guard<std::mutex> lock(sleepLock_);
    written_.notify_all();
}

void LogFile::awaitWrite(const WaitingLine& line) {
    const auto ready = [&] {
        return line.written.load(std::memory_order_seq_cst) ||
               !writing_.load(std::memory_order_seq_cst);
    };
    // A stalled disk sends the caller to sleep instead of burning its core.
    const auto watchEnd = std::chrono::steady_clock::now() + kWatchWrite;
    do {
        for (int i = 0; i < kWatchesPerClockRead; ++i) {
            if (ready())
                return;
            pauseInWaitLoop();
        }
    } while (std::chrono::steady_clock::now() < watchEnd);
    for (int i = 0; i < kWaitYields; ++i) {
        if (ready())
            return;
        std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(sleepLock_);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    written_.wait(lock, ready);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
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
