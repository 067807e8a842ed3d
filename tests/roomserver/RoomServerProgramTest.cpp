/*
 * Runs the server program as a process of its own and judges it by its printed lines, its exit
 * codes and its answers to getconfig requests sent through the client's UDP manager. A test that
 * needs a running server reads the ready line before it sends anything or starts a rival. The exit
 * codes expected are 0 after SIGTERM or SIGINT, 1 when the server cannot start serving and 2 for a
 * bad command line.
 */
#include "room/channel/join/ChannelApiRequests.h"
#include "tests/support/RecordingApiObserver.h"
#include "tests/support/RoomServerProcess.h"
#include "tests/support/ScratchFolder.h"
#include "transport/UdpClientMgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

using namespace orvo;

namespace {

const char kProgramHost[] = "127.0.0.162";
// The macro has to expand to a string literal, since it initialises a char array.
const char kProgram[] = ORVO_ROOM_SERVER_PROGRAM;

// Drops the time stamp "HH:MM:SS.mmm  " of a printed line.
std::string eventText(const std::string& line) {
    // The stamp is 14 characters: 12 for the time and 2 spaces. The length test comes first and
    // guards the two index reads; a line without a stamp is returned whole.
    return line.size() > 14 && line[2] == ':' && line[8] == '.' ? line.substr(14) : line;
}

} // namespace

TEST(RoomServerProgramTest, ServesUntilTerminatedAndPrintsEachEvent) {
    RoomServerProcess server(kProgram, {"--host", kProgramHost, "--signal-port", "0"});
    ASSERT_TRUE(server.started());
    // Signalling port 0 lets the system pick a port, so the expected text stops before that
    // number.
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
    // The manager is shut down while the observer it was given is still in scope.
    mgr->fini();
    mgr->Release();

    const std::string answered = eventText(server.nextLine());
    EXPECT_EQ(0u, answered.find("getconfig of u1 for demo: signalling at 127.0.0.162:"))
        << answered;
    EXPECT_EQ(0, server.stop(SIGTERM));
    EXPECT_EQ("room server stopped", eventText(server.nextLine()));
}

// The server prints a line per request; a reader that takes none of them for a while (a
// benchmark between its joins and its figures) must not stall the server once the lines
// outgrow what an output pipe holds.
TEST(RoomServerProgramTest, KeepsAnsweringWhilePrintingMoreThanAPipeHoldsUnread) {
    RoomServerProcess server(kProgram, {"--host", kProgramHost, "--port", "3003",
                                        "--signal-port", "0"});
    ASSERT_TRUE(server.started());
    ASSERT_NE(std::string::npos, server.nextLine().find("room server ready"));

    // Each answer line is about 170 bytes: 1,000 of them are more than twice a 64 KiB pipe.
    constexpr size_t kRequests = 1000;
    // A long channel name makes each printed line long, so fewer requests are needed to outgrow
    // the pipe.
    const std::string channel(64, 'c');
    UdpClientMgr* mgr = UdpClientMgr::create();
    ASSERT_TRUE(mgr->init(kProgramHost, 3003, 15));
    RecordingApiObserver api;
    for (size_t i = 0; i < kRequests; ++i) {
        GetConfigQuery query{channel, "u" + std::to_string(i), "app", "token",
                             channelTypeText(0), ""};
        HttpApiRequest request;
        ASSERT_TRUE(makeGetConfigRequest(query, kProgramHost, request));
        ASSERT_TRUE(mgr->sendRequest(&api, request, false));
    }
    // No line has been read since the ready line, so a server that blocked on its output would
    // leave this wait short of 1,000 answers.
    ASSERT_TRUE(api.waitFor(kRequests, std::chrono::seconds(30))) << api.count() << " answers";
    for (const RecordingApiObserver::Result& result : api.results())
        EXPECT_EQ("200", result.response.status);
    mgr->fini();
    mgr->Release();

    size_t printed = 0;
    while (printed < kRequests &&
           eventText(server.nextLine()).rfind("getconfig of u", 0) == 0)
        ++printed;
    EXPECT_EQ(kRequests, printed);
    EXPECT_EQ(0, server.stop(SIGTERM));
}

TEST(RoomServerProgramTest, RefusesABadCommandLineAndATakenPort) {
    RoomServerProcess bad(kProgram, {"--port", "none"});
    ASSERT_TRUE(bad.started());
    EXPECT_EQ("orvo_room_server: --port needs a port number, not none", bad.nextLine());
    EXPECT_EQ(2, bad.exitCode());

    // The first server must be ready before the second starts, or either of them could win port
    // 3001.
    RoomServerProcess first(kProgram, {"--host", kProgramHost, "--port", "3001"});
    ASSERT_TRUE(first.started());
    ASSERT_NE(std::string::npos, first.nextLine().find("room server ready"));
    RoomServerProcess second(kProgram, {"--host", kProgramHost, "--port", "3001"});
    ASSERT_TRUE(second.started());
    EXPECT_NE(std::string::npos, second.nextLine().find("cannot serve on 127.0.0.162"));
    EXPECT_EQ(1, second.exitCode());
    EXPECT_EQ(0, first.stop(SIGINT));
}

TEST(RoomServerProgramTest, RefusesToStartOnASecretFileThatIsALink) {
    ScratchFolder folder("orvo_room_server_secret");
    const std::string link = folder.file("server.secret");
    // A symbolic link can be made whether or not its target exists, so the test needs no real
    // secret file.
    ASSERT_EQ(0, ::symlink(folder.file("elsewhere").c_str(), link.c_str()));
    RoomServerProcess server(kProgram, {"--host", kProgramHost, "--port", "3002",
                                        "--secret-file", link});
    ASSERT_TRUE(server.started());
    EXPECT_EQ("orvo_room_server: secret file " + link + ": is a symbolic link", server.nextLine());
    EXPECT_EQ(1, server.exitCode());
}
