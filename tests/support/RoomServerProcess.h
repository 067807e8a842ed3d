#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvo {

// The room server program as a child process whose stdout (and stderr) is read line by line;
// killed when this goes. Tests run it to check the program; benchmarks, so that the server's
// own threads do not count in what the process measures.
// Thread contract: one thread at a time.
class RoomServerProcess {
public:
    // Starts `program` with `args` (without the program name).
    RoomServerProcess(const std::string& program, const std::vector<std::string>& args);
    ~RoomServerProcess();
    RoomServerProcess(const RoomServerProcess&) = delete;
    RoomServerProcess& operator=(const RoomServerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line of output without its newline; empty at the deadline or the end.
    std::string nextLine(std::chrono::milliseconds deadline = std::chrono::seconds(5));
    // Sends `signal` and waits for the exit; its exit code, or -1.
    int stop(int signal);
    // Waits for the exit; its exit code, or -1.
    int exitCode();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

} // namespace orvo
