#pragma once

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

// A program the demo runs: in a process group of its own (a Ctrl-C reaches only the demo, which
// then stops its children in order), sent SIGTERM by the kernel should the demo die first, and
// killed and reaped by the destructor if it still runs, so none is left behind on any path.
// Thread: one owner thread.
class ChildProcess {
public:
    // Runs program with args (without the program name). With outputPath not empty, the
    // child's standard output and error replace that file's contents. Null with a reason in
    // error when the program could not be run.
    static std::unique_ptr<ChildProcess> start(const std::string& program,
                                               const std::vector<std::string>& args,
                                               const std::string& outputPath, std::string& error);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Reaps the child if it has ended; true once it has.
    bool ended();
    // Sends signal while the child runs.
    void signal(int signal);
    // Sends SIGKILL while the child runs and reaps it.
    void kill();
    // After ended(): the exit status, or 128 plus the signal that ended the child.
    int exitCode() const { return exitCode_; }
    // After ended(): "exit 0", "signal 15" and so on.
    std::string endText() const;

private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    void record(int waitStatus);

    pid_t pid_;
    bool ended_ = false;
    int exitCode_ = 0;
    int endSignal_ = 0;
};
