/*
 * Starts a program with its stdout and stderr joined in one pipe and hands its output out line by
 * line. The reader thread appends to buffered_ under mutex_ and signals grown_; nextLine() waits
 * there and cuts off the first full line. pid_ is above 0 only while there is a child still to be
 * waited for.
 */
#include "tests/support/RoomServerProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvo {

RoomServerProcess::RoomServerProcess(const std::string& program,
                                     const std::vector<std::string>& args) {
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by dup2
    // below lose that flag and stay open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of texts, so texts must not change until the spawn is done.
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, the read in drain() would never see the end of the
    // output.
    close(fds[1]);
    if (pid_ <= 0) {
        close(fds[0]);
        return;
    }
    reader_ = std::thread([this, out = fds[0]] { drain(out); });
}

RoomServerProcess::~RoomServerProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // The child is gone, so its output ends and the reader stops.
    if (reader_.joinable())
        reader_.join();
}

void RoomServerProcess::drain(int out) {
    char chunk[4096];
    for (;;) {
        const ssize_t size = read(out, chunk, sizeof chunk);
        if (size < 0 && errno == EINTR)
            continue;
        // Locked only after the read, so a quiet child does not block nextLine() past its
        // deadline.
        std::lock_guard<std::mutex> lock(mutex_);
        if (size <= 0) {
            ended_ = true;
            grown_.notify_all();
            break;
        }
        buffered_.append(chunk, static_cast<size_t>(size));
        grown_.notify_all();
    }
    close(out);
}

std::string RoomServerProcess::nextLine(std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    size_t newline = std::string::npos;
    // The buffer is searched before ended_ counts, so full lines left at the end are still
    // returned.
    grown_.wait_for(lock, deadline, [&] {
        newline = buffered_.find('\n');
        return newline != std::string::npos || ended_;
    });
    if (newline == std::string::npos)
        return std::string();
    std::string line = buffered_.substr(0, newline);
    buffered_.erase(0, newline + 1);
    return line;
}

int RoomServerProcess::stop(int signal) {
    kill(pid_, signal);
    return exitCode();
}

int RoomServerProcess::exitCode() {
    int status = 0;
    const pid_t waited = waitpid(pid_, &status, 0);
    // The process has been reaped and its id may be reused, so the destructor must not signal it.
    pid_ = -1;
    // A child that exits with 3 gives 3; one ended by a signal gives -1.
    return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace orvo
