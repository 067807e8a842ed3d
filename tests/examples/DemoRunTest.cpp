#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvo {
namespace {

const std::string kDemo = std::string(ORVO_BUILD_DIR) + "/examples/orvo_demo";
constexpr std::chrono::seconds kTimeout{60};

std::vector<int> pidsIn(const std::string& output, const std::regex& pattern) {
    std::vector<int> pids;
    for (std::sregex_iterator it(output.begin(), output.end(), pattern), end; it != end; ++it)
        pids.push_back(std::stoi((*it)[1]));
    return pids;
}

// The statistics texts ("{...}") of the user's lines of the callback, in order.
std::vector<std::string> statsTextsIn(const std::string& output, const std::string& user,
                                      const std::string& callback) {
    const std::regex line(user + " +" + callback + R"( +(?:channel=\w+ )?stats=(\{[^}\n]*\}))");
    std::vector<std::string> texts;
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
        texts.push_back((*it)[1]);
    return texts;
}

bool processExists(int pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// A UDP socket holding ipv4:port while it lives.
class HeldUdpPort {
public:
    HeldUdpPort(const char* ipv4, uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, ipv4, &address.sin_addr);
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~HeldUdpPort() { close(fd_); }
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

// Whether the users get into the room (in time, under a sanitizer) depends on the engine; what
// the run starts, it must stop and reap on either outcome, and a failure must say why.
TEST(DemoRunTest, StopsTheRoomServerAndBothUsersItStartedWhateverTheOutcome) {
    const ProgramResult run =
        runProgram(kDemo,
                   {"--host", "127.0.0.171", "--room", "demorun", "--seconds", "0", "--timeout",
                    "2"},
                   kTimeout);
    ASSERT_FALSE(run.timedOut) << run.out;
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << "\n" << run.out;

    const std::vector<int> servers =
        pidsIn(run.out, std::regex(R"(room server ready \(pid (\d+)\))"));
    const std::vector<int> users =
        pidsIn(run.out, std::regex(R"(> orvo_demo --single +user=\w+ channel=\w+ pid=(\d+))"));
    ASSERT_EQ(servers.size(), 1u) << run.out;
    ASSERT_EQ(users.size(), 2u) << run.out;
    for (const int pid : {servers[0], users[0], users[1]})
        EXPECT_FALSE(processExists(pid)) << pid;
    for (const char* line :
         {"alice finished (exit ", "bob finished (exit ", "room server stopped (exit 0)"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;

    if (run.exitCode == 0) {
        EXPECT_NE(run.out.find("done: both users joined, saw each other and left"),
                  std::string::npos);
        // Whichever joined first hears the other by notice, the other from the join list: the
        // same line either way. Only alice, on the default channel, has the server time.
        for (const char* pattern :
             {R"(alice +onUserOnline +uid=bob properties=\{\} fromJoinList=[01] )"
              R"(fromChannelName=null\n)",
              R"(bob +onUserOnline +channel=demorun uid=alice properties=\{\} fromJoinList=[01] )"
              R"(fromChannelName=null\n)",
              R"((alice|bob) +onJoinSignalInfo +docAddress="" serialId=demorun\n(.*\n)*)"
              R"(.*(alice|bob) +onJoinSignalInfo +docAddress="" serialId=demorun\n)",
              R"(alice +onServerTimestamp +serverTs=\d+\n)"})
            EXPECT_TRUE(std::regex_search(run.out, std::regex(pattern))) << pattern << "\n"
                                                                         << run.out;
        EXPECT_FALSE(std::regex_search(run.out, std::regex("bob +onServerTimestamp"))) << run.out;
        // Zero statistics at the leave are explained when no onRtcStats came before.
        if (!std::regex_search(run.out, std::regex("(alice|bob) +onRtcStats "))) {
            EXPECT_TRUE(std::regex_search(
                run.out, std::regex(R"(bob +onLeaveChannel +channel=demorun stats=\{.*\}\n)"
                                    R"((.*\n)*.*bob +\(the statistics of a leave are those of )"
                                    R"(the last onRtcStats; none came\)\n)")))
                << run.out;
        }
        // Once statistics come, a user's leave hands on the record of its last onRtcStats.
        for (const std::string user : {"alice", "bob"}) {
            const std::vector<std::string> reported = statsTextsIn(run.out, user, "onRtcStats");
            const std::vector<std::string> left = statsTextsIn(run.out, user, "onLeaveChannel");
            if (reported.empty())
                continue;
            ASSERT_EQ(left.size(), 1u) << user << "\n" << run.out;
            EXPECT_EQ(left[0], reported.back()) << user << "\n" << run.out;
        }
    } else {
        // A user's own reason, besides the closing line of the run.
        EXPECT_TRUE(std::regex_search(run.out, std::regex(R"((alice|bob) +! )"))) << run.out;
        EXPECT_NE(run.out.find("! the demo did not succeed: the reason is printed above"),
                  std::string::npos);
    }
}

TEST(DemoRunTest, ATakenApiPortIsNamedAndNothingIsStarted) {
    const HeldUdpPort held("127.0.0.172", 3000);
    ASSERT_TRUE(held.bound());
    const ProgramResult run = runProgram(kDemo, {"--host", "127.0.0.172"}, kTimeout);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("UDP port 3000 on 127.0.0.172 is taken"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("> orvo_room_server"), std::string::npos) << run.out;
}

} // namespace
} // namespace orvo
