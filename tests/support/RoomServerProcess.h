#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace orvo {

// The room server program as a child process whose stdout (and stderr) is read line by line;
// killed when this goes. Tests run it to check the program; benchmarks, so that the server's
// own threads do not count in what the process measures. A reader thread drains the output as
// it comes, so a server that prints more than the pipe holds never blocks on a caller that reads
// only some of it, or none.
// Thread contract: the public methods from one thread at a time; the reader thread is internal.
class RoomServerProcess {
public:
    // Starts `program` with `args` (without the program name).
    RoomServerProcess(const std::string& program, const std::vector<std::string>& args);
    ~RoomServerProcess();
    RoomServerProcess(const RoomServerProcess&) = delete;
    RoomServerProcess& operator=(const RoomServerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The child's process id; -1 when it did not start.
    pid_t pid() const { return pid_; }
    // The next line of output without its newline; empty at the deadline or the end.
    std::string nextLine(std::chrono::milliseconds deadline = std::chrono::seconds(5));
    // Sends `signal` and waits for the exit; its exit code, or -1.
    int stop(int signal);
    // Waits for the exit; its exit code, or -1.
    int exitCode();

private:
    // Reader thread: appends what the child prints until its output closes.
    void drain(int out);

    pid_t pid_ = -1;
    std::mutex mutex_;
    std::condition_variable grown_;
    std::string buffered_;
    bool ended_ = false;
    std::thread reader_;
};

} // namespace orvo
