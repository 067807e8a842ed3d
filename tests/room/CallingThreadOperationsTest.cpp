#include "tests/room/FakeTransportChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace orvo::test {
namespace {

class CallingThreadOperationsTest : public FakeTransportChannel {};

// An application thread mutes all remote audio while the engine thread starts joins: the mute's
// log line names the user the joins set, which must not be read while a join writes it
// (ThreadSanitizer reports the race this guards against).
TEST_F(CallingThreadOperationsTest, ALogLineOnTheCallingThreadReadsTheUserIdSafelyDuringJoins) {
    std::atomic<bool> stop{false};
    std::atomic<int> mutes{0};
    std::thread application([&] {
        while (!stop.load()) {
            channel->muteAllRemoteAudioStreams(mutes.load() % 2 == 0);
            mutes.fetch_add(1);
        }
    });
    JoinChannelOptions options;
    for (int round = 0; round < 40; ++round) {
        const std::string uid = "user" + std::to_string(round);
        channel->joinChannel("tok", nullptr, uid.c_str(), &options);
        drain();
        ASSERT_EQ(channel->joinStep(), 1);
        leaveRoom();
        ASSERT_EQ(channel->joinStep(), 0);
    }
    stop.store(true);
    application.join();
    EXPECT_GT(mutes.load(), 0);
    EXPECT_EQ(transport.apiCalls().size(), 40u);
}

} // namespace
} // namespace orvo::test
