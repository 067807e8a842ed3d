#include "room/channel/join/ChannelApiRequests.h"
#include "tests/support/RecordingApiObserver.h"
#include "transport/UdpClientMgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace orvo;

namespace {

const char kProgramHost[] = "127.0.0.162";

// orvo_room_server as a child process whose stdout (and stderr) the test reads line by line.
class RoomServerProcess {
public:
    explicit RoomServerProcess(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> texts{ORVO_ROOM_SERVER_PROGRAM};
        texts.insert(texts.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    ~RoomServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }

    bool started() const { return pid_ > 0; }

    // The next line of output without its newline; empty at the deadline or the end.
    std::string nextLine(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            const size_t newline = buffered_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffered_.substr(0, newline);
                buffered_.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd ready{out_, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return std::string();
            char chunk[512];
            const ssize_t size = read(out_, chunk, sizeof chunk);
            if (size <= 0)
                return std::string();
            buffered_.append(chunk, static_cast<size_t>(size));
        }
    }

    // Sends `signal` and waits for the exit; its exit code, or -1.
    int stop(int signal) {
        kill(pid_, signal);
        int status = 0;
        const pid_t waited = waitpid(pid_, &status, 0);
        pid_ = -1;
        return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int exitCode() {
        int status = 0;
        const pid_t waited = waitpid(pid_, &status, 0);
        pid_ = -1;
        return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

// Drops the time stamp "HH:MM:SS.mmm  " of a printed line.
std::string eventText(const std::string& line) {
    return line.size() > 14 && line[2] == ':' && line[8] == '.' ? line.substr(14) : line;
}

} // namespace

TEST(RoomServerProgramTest, ServesUntilTerminatedAndPrintsEachEvent) {
    RoomServerProcess server({"--host", kProgramHost, "--signal-port", "0"});
    ASSERT_TRUE(server.started());
    const std::string ready = eventText(server.nextLine());
    ASSERT_EQ(0u, ready.find("room server ready: API host 127.0.0.162:3000, signalling "
                             "127.0.0.162:"))
        << ready;

    UdpClientMgr* mgr = UdpClientMgr::create();
    ASSERT_TRUE(mgr->init(kProgramHost, 3000, 15));
    RecordingApiObserver api;
    GetConfigQuery query{"demo", "u1", "app", "token", channelTypeText(0), ""};
    HttpApiRequest request;
    ASSERT_TRUE(makeGetConfigRequest(query, kProgramHost, request));
    ASSERT_TRUE(mgr->sendRequest(&api, request, false));
    ASSERT_TRUE(api.waitFor(1));
    EXPECT_EQ("200", api.results()[0].response.status);
    mgr->fini();
    mgr->Release();

    const std::string answered = eventText(server.nextLine());
    EXPECT_EQ(0u, answered.find("getconfig of u1 for demo: signalling at 127.0.0.162:"))
        << answered;
    EXPECT_EQ(0, server.stop(SIGTERM));
    EXPECT_EQ("room server stopped", eventText(server.nextLine()));
}

TEST(RoomServerProgramTest, RefusesABadCommandLineAndATakenPort) {
    RoomServerProcess bad({"--port", "none"});
    ASSERT_TRUE(bad.started());
    EXPECT_EQ("orvo_room_server: --port needs a port number, not none", bad.nextLine());
    EXPECT_EQ(2, bad.exitCode());

    RoomServerProcess first({"--host", kProgramHost, "--port", "3001"});
    ASSERT_TRUE(first.started());
    ASSERT_NE(std::string::npos, first.nextLine().find("room server ready"));
    RoomServerProcess second({"--host", kProgramHost, "--port", "3001"});
    ASSERT_TRUE(second.started());
    EXPECT_NE(std::string::npos, second.nextLine().find("cannot serve on 127.0.0.162"));
    EXPECT_EQ(1, second.exitCode());
    EXPECT_EQ(0, first.stop(SIGINT));
}
