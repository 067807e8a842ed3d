/*
 * Starts a child process and collects its two output streams through pipes that one poll loop
 * reads side by side, so a child filling one pipe is not stuck while the parent waits on the
 * other. The loop ends when both streams have ended or the deadline passes; only then is the child
 * reaped and its status turned into one number. If the pipes or the fork fail, exitCode keeps its
 * -1.
 */
#include "tests/support/ProgramRun.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvo {

namespace {

using Clock = std::chrono::steady_clock;

// Reads what is there; false at the end of the stream.
bool drain(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<size_t>(got));
        return true;
    }
    // An interrupted read counts as still open and is repeated after the next poll; zero bytes or
    // another error ends the stream.
    return got < 0 && errno == EINTR;
}

} // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout) {
    ProgramResult result;
    // execv takes the texts as char*, but does not change them.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int none = open("/dev/null", O_RDONLY);
        dup2(none, STDIN_FILENO);
        // dup2 copies do not inherit O_CLOEXEC, so these survive execv while the original pipe
        // ends close.
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execv(program.c_str(), argv.data());
        // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held a write end, the read ends would never report the end of the stream.
    close(out[1]);
    close(err[1]);

    const Clock::time_point deadline = Clock::now() + timeout;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int openStreams = pid > 0 ? 2 : 0;
    while (openStreams > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0 && !drain(fds[i].fd, *sinks[i])) {
                // poll ignores negative descriptors; the real one is closed after the loop.
                fds[i].fd = -1;
                --openStreams;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    if (pid < 0)
        return result;

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit status 3 stays 3; death by SIGKILL (9) gives 137.
    result.exitCode = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return result;
}

} // namespace orvo
