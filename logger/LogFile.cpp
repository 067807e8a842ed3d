#include "logger/LogFile.h"

#include "common/FileUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvo {

namespace {

constexpr mode_t kLogFolderMode = 0700;
constexpr mode_t kLogFileMode = 0600;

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
    const std::string line = record + '\n';
    std::lock_guard<std::mutex> lock(writeLock_);
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = write(fd_, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<size_t>(written);
    }
    struct stat info {};
    if (maxSize_ != 0 && fstat(fd_, &info) == 0 && static_cast<uint64_t>(info.st_size) >= maxSize_)
        (void)ftruncate(fd_, 0);
}

} // namespace orvo
