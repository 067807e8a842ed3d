/*
 * Starts a program with fork and exec, and keeps track of it until it is reaped. A pipe that
 * closes on exec tells the parent the outcome: an errno value means the program never ran, end of
 * file means the child's side is closed without a report. Afterwards every method goes through the
 * same ended state, which is set once the child has been waited for, and no signal is sent from
 * then on.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Between fork and exec only async-signal-safe calls: everything is prepared before the fork.
// A failure is written to the report pipe as an errno value; exec closes the pipe otherwise.
[[noreturn]] void runChild(const char* program, char* const* argv, int outputFd, int reportFd,
                           pid_t parent) {
    // The signal mask survives both fork and exec. Without this reset, a SIGTERM blocked in the
    // demo would stay blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setpgid(0, 0);
    // On Linux this follows the thread that forked, not just the process, so start() belongs on a
    // thread that lives as long as the child.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Had the parent died before the prctl call, no signal would ever come; a changed parent pid
    // reveals that case.
    if (getppid() != parent)
        _exit(127);
    // dup2 leaves the copies without the close-on-exec flag, so they stay open in the program
    // while outputFd itself closes. With -1 the child shares the demo's output.
    if (outputFd >= 0 && (dup2(outputFd, STDOUT_FILENO) < 0 || dup2(outputFd, STDERR_FILENO) < 0)) {
        const int failure = errno;
        (void)!write(reportFd, &failure, sizeof failure);
        _exit(127);
    }
    execv(program, argv);
    const int failure = errno;
    (void)!write(reportFd, &failure, sizeof failure);
    _exit(127);
}

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  const std::string& outputPath,
                                                  std::string& error) {
    // execv takes the texts as char*, but does not change them.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int outputFd = -1;
    if (!outputPath.empty()) {
        outputFd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outputFd < 0) {
            error = "cannot open " + outputPath + ": " + std::strerror(errno);
            return nullptr;
        }
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        if (outputFd >= 0)
            close(outputFd);
        return nullptr;
    }

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        runChild(program.c_str(), argv.data(), outputFd, report[1], parent);
    // Saved at once, as the close calls below may overwrite errno.
    const int forkErrno = errno;
    // The parent's write end has to go before the read, or the read would never see end of file.
    close(report[1]);
    if (outputFd >= 0)
        close(outputFd);
    if (pid < 0) {
        close(report[0]);
        error = std::string("cannot fork: ") + std::strerror(forkErrno);
        return nullptr;
    }

    int childErrno = 0;
    ssize_t got;
    do {
        got = read(report[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    std::unique_ptr<ChildProcess> child(new ChildProcess(pid));
    if (got > 0) {
        // The child is already on its way out; this reaps it, so no zombie remains.
        child->kill();
        error = "cannot run " + program + ": " + std::strerror(childErrno);
        return nullptr;
    }
    return child;
}

ChildProcess::~ChildProcess() { kill(); }

bool ChildProcess::ended() {
    if (ended_)
        return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_)
        record(status);
    return ended_;
}

void ChildProcess::signal(int signal) {
    // An unreaped child keeps its pid, so the signal cannot hit an unrelated process that was
    // given the same number.
    if (!ended())
        ::kill(pid_, signal);
}

void ChildProcess::kill() {
    if (ended())
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    record(status);
}

std::string ChildProcess::endText() const {
    return endSignal_ != 0 ? "signal " + std::to_string(endSignal_)
                           : "exit " + std::to_string(exitCode_);
}

void ChildProcess::record(int waitStatus) {
    ended_ = true;
    if (WIFSIGNALED(waitStatus)) {
        endSignal_ = WTERMSIG(waitStatus);
        // SIGKILL is 9, so a killed child yields 137. A program that itself exits with 137 leaves
        // endSignal_ at 0, and endText() says "exit 137".
        exitCode_ = 128 + endSignal_;
    } else {
        exitCode_ = WEXITSTATUS(waitStatus);
    }
}
