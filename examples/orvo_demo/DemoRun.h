#pragma once

#include "ChildProcess.h"
#include "DemoOptions.h"
#include "EventLine.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The demo's run: starts the loopback room server (unless --server names one), then the users,
// each a process of this program with --single and --server. Of two users each waits for the
// other, and the second joins through a channel of its own, so both handler interfaces show.
// Waits for the users with a deadline and stops what it started in order (users, then the
// server) on every path, also on SIGINT and SIGTERM. Thread: run() on the main thread, before
// any other thread exists (it takes the signals from every thread).
class DemoRun {
public:
    explicit DemoRun(const DemoOptions& options);

    // The exit status: 0 when every user succeeded, 1 when not, 130 when interrupted.
    int run();

private:
    using Deadline = std::chrono::steady_clock::time_point;

    struct User {
        User(std::string id, std::string peer, bool own)
            : uid(std::move(id)), expect(std::move(peer)), ownChannel(own) {}

        std::string uid;
        std::string expect;
        bool ownChannel = false;
        std::unique_ptr<ChildProcess> process;
        bool endReported = false;
    };

    void onSignal(int signal);
    // Returns when a signal came since the last return, or at the deadline.
    void waitForSignal(Deadline deadline);
    int stopRequests();

    bool startServer(std::unique_ptr<ChildProcess>& server);
    bool startUser(User& user);
    // Waits for the users to end; asks them all to leave once one failed, on a stop request or
    // at once with stopAtOnce.
    void superviseUsers(std::vector<User>& users, bool stopAtOnce);
    void stopServer(ChildProcess& server);

    const DemoOptions& options_;
    const std::string serverAddress_;
    EventLine line_;

    std::mutex mutex_;
    std::condition_variable signalled_;
    unsigned signalsSeen_ = 0;
    unsigned signalsHandled_ = 0;
    int stopRequests_ = 0;
};
