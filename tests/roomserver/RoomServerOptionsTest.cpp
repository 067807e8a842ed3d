/*
 * Feeds argument lists straight to the parser, without starting a process, and checks the filled
 * options or, for bad input, a false result with a non-empty error text. The wording of an error
 * is not checked here.
 */
#include "tools/roomserver/RoomServerOptions.h"

#include <gtest/gtest.h>

using namespace orvo;

TEST(RoomServerOptionsTest, DefaultsAndValues) {
    RoomServerOptions options;
    std::string error;
    ASSERT_TRUE(RoomServerOptions::parse({}, options, error));
    EXPECT_EQ("127.0.0.1", options.host);
    EXPECT_EQ(3000, options.apiPort);
    // Zero is the default for the signalling port, while --port 0 is among the refusals below.
    EXPECT_EQ(0, options.signalPort);
    EXPECT_EQ(3600, options.tokenSeconds);
    EXPECT_EQ(15, options.idleSeconds);
    EXPECT_TRUE(options.secretFile.empty());
    ASSERT_TRUE(RoomServerOptions::parse({"--host", "127.0.0.7", "--port", "3100", "--signal-port",
                                          "3101", "--token-seconds", "60", "--idle-seconds", "2",
                                          "--secret-file", "/tmp/room.secret"},
                                         options, error));
    EXPECT_EQ("127.0.0.7", options.host);
    EXPECT_EQ(3100, options.apiPort);
    EXPECT_EQ(3101, options.signalPort);
    EXPECT_EQ(60, options.tokenSeconds);
    EXPECT_EQ(2, options.idleSeconds);
    EXPECT_EQ("/tmp/room.secret", options.secretFile);
    ASSERT_TRUE(RoomServerOptions::parse({"--help"}, options, error));
    EXPECT_TRUE(options.help);
}

TEST(RoomServerOptionsTest, Refusals) {
    // Some values sit just past a limit: 65536 is one above the highest port number, 65535.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},          {"--port"},          {"--port", "0"},
        {"--port", "65536"},  {"--port", "3k"},    {"--signal-port", "-1"},
        {"--host", "0.0.0.0"}, {"--host", "localhost"}, {"--host", "::1"},
        {"--token-seconds", "0"}, {"--idle-seconds", "0"}, {"--idle-seconds", "86401"},
        {"--secret-file"},    {"--secret-file", ""},
    };
    for (const auto& args : cases) {
        // Fresh for each case, so that an error text left by an earlier refusal cannot satisfy the
        // check.
        RoomServerOptions options;
        std::string error;
        EXPECT_FALSE(RoomServerOptions::parse(args, options, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}
