/*
 * Runs the built demo program as a child process and checks how it answers its command line.
 * Asking for help must exit with 0 and print the usage on standard output, while a bad argument
 * must exit with 2 and put its message and the usage on standard error. Both tests go through
 * runProgram and compare the exit code and the two captured streams of its result.
 */
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvo {
namespace {

// The path is made from the build folder macro, so the demo has to be built before these tests can
// run it.
const std::string kDemo = std::string(ORVO_BUILD_DIR) + "/examples/orvo_demo";
constexpr std::chrono::seconds kTimeout{10};

TEST(DemoCommandLineTest, HelpPrintsTheUsageAndSucceedsWithoutJoining) {
    for (const char* option : {"--help", "-h"}) {
        const ProgramResult run = runProgram(kDemo, {option, "--room", "ignored"}, kTimeout);
        EXPECT_EQ(run.exitCode, 0) << option;
        // Searching backwards from position 0 can match only at the very start, so the result 0
        // means that the output begins with the usage line.
        EXPECT_EQ(run.out.rfind("Usage: orvo_demo [options]\n", 0), 0u) << run.out;
        for (const char* documented :
             {"--server ADDR", "--host ADDR", "--room NAME", "--user ID", "--single",
              "--seconds N", "--timeout N", "--expect ID", "--own-channel"})
            EXPECT_NE(run.out.find(documented), std::string::npos) << documented;
        // Nothing was started: no engine call was printed.
        EXPECT_EQ(run.out.find("createRtcEngine"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
}

TEST(DemoCommandLineTest, BadArgumentsAreNamedWithTheUsageAndExitStatus2) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Several cases sit just past a limit: 65 letters where 64 are allowed, 3601 seconds where
    // 3600 are, and timeouts of 0 and 601 around the range 1 to 600.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--room"}, "--room needs a value"},
        {{"--room", "my-room"}, "--room wants 1 to 64 letters or digits, not 'my-room'"},
        {{"--room", std::string(65, 'a')}, "--room wants 1 to 64 letters or digits"},
        {{"--room="}, "--room wants 1 to 64 letters or digits, not ''"},
        {{"--seconds", "soon"}, "--seconds wants a whole number from 0 to 3600, not 'soon'"},
        {{"--seconds=3601"}, "--seconds wants a whole number from 0 to 3600"},
        {{"--seconds", "-1"}, "--seconds wants a whole number"},
        {{"--timeout", "0"}, "--timeout wants a whole number from 1 to 600, not '0'"},
        {{"--timeout=601"}, "--timeout wants a whole number from 1 to 600"},
        {{"--server", "host;reboot"}, "--server wants a host name or IPv4 address"},
        {{"--user", "a&b=c"}, "--user wants 1 to 64 letters, digits or - _ . @, not 'a&b=c'"},
        {{"--user", "x", "--user", "y", "--user", "z"}, "--user can be given at most twice"},
        {{"--user", "same", "--user", "same"}, "the two users need different ids"},
        {{"--single", "--user", "a", "--user", "b"}, "--single runs one user"},
        {{"--single", "--user", "a", "--expect", "a"}, "--expect names the other user"},
        {{"--expect", "bob"}, "--expect and --own-channel go with --single"},
        {{"--own-channel"}, "--expect and --own-channel go with --single"},
        {{"--single=yes"}, "--single takes no value"},
        {{"--host", "10.0.0.1"},
         "--host wants a loopback IPv4 address (127.x.y.z), not '10.0.0.1'"},
        {{"--host", "localhost"}, "--host wants a loopback IPv4 address"},
        {{"--host", "127.0.0.5", "--server", "10.0.0.1"}, "--host names the started room server"},
    };
    for (const Case& c : cases) {
        const ProgramResult run = runProgram(kDemo, c.args, kTimeout);
        EXPECT_EQ(run.exitCode, 2) << c.error;
        // The expected text is compared as a prefix, so a case may leave out the end of its
        // message: "--seconds wants a whole number" is enough for the value "-1".
        EXPECT_EQ(run.err.rfind("orvo_demo: " + c.error, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Usage: orvo_demo [options]"), std::string::npos) << c.error;
        EXPECT_EQ(run.out, "") << c.error;
    }
}

} // namespace
} // namespace orvo
