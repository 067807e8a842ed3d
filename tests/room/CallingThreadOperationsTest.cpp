#include "platform/thread/Event.h"
#include "tests/room/FakeTransportChannel.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {
namespace {

class CallingThreadOperationsTest : public FakeTransportChannel {};

// One operation that does its work on the caller's thread, and what it leaves on the wire
// (nothing when event is empty).
struct CallingThreadCase {
    const char* name;
    std::function<int(OrvoChannelImpl&)> call;
    int result;
    const char* event;
};

const ChannelMediaInfo kDestination[] = {{"u9", "room9", "t9"}};

std::vector<CallingThreadCase> callingThreadCases() {
    static const ChannelMediaRelayConfiguration relay{kDestination, 1};
    static const auto transcoding = std::make_shared<LiveTranscoding>();
    return {
        {"push url", [](OrvoChannelImpl& c) { return c.addPublishStreamUrl("rtmp://cdn/a"); }, 0,
         "addPublishStreamUrl"},
        {"push url removed",
         [](OrvoChannelImpl& c) { return c.removePublishStreamUrl("rtmp://cdn/a"); }, 0,
         "removePublishStreamUrl"},
        {"transcoding",
         [](OrvoChannelImpl& c) { return c.setLiveTranscoding(transcoding.get()); }, 0,
         "setLiveTranscoding"},
        {"transcoding json", [](OrvoChannelImpl& c) { return c.setLiveTranscodingJson("{}"); }, 0,
         "setLiveTranscoding"},
        {"relay start", [](OrvoChannelImpl& c) { return c.startChannelMediaRelay(&relay); }, 0,
         "SDK_C2S"},
        {"relay update", [](OrvoChannelImpl& c) { return c.updateChannelMediaRelay(&relay); }, 0,
         "SDK_C2S"},
        {"relay start json",
         [](OrvoChannelImpl& c) { return c.startChannelMediaRelayJson(R"({"name":"x"})"); }, 0,
         "SDK_C2S"},
        {"relay update json",
         [](OrvoChannelImpl& c) { return c.updateChannelMediaRelayJson(R"({"name":"x"})"); }, 0,
         "SDK_C2S"},
        {"relay stop", [](OrvoChannelImpl& c) { return c.stopChannelMediaRelay(); }, 0, "SDK_C2S"},
        // Without a media engine the render mode has nobody to go to: 0.
        {"render mode", [](OrvoChannelImpl& c) { return c.setRemoteRenderMode("u2", 1, 0); }, 0,
         ""},
        {"stream info", [](OrvoChannelImpl& c) { return c.setPublishStreamInfo("{}", "cam1"); }, 0,
         ""},
        {"default stream type",
         [](OrvoChannelImpl& c) { return c.setRemoteDefaultVideoStreamType(1); }, 0, ""},
    };
}

// These operations promise to run on the caller's thread: with the engine thread busy, each
// returns its result and has sent its message before the engine thread is free again.
TEST_F(CallingThreadOperationsTest, EachAnswersAndSendsWhileTheEngineThreadIsBusy) {
    joinToAck();
    transport.ack("joinRoom", "[0, {}]");
    drain();
    ASSERT_EQ(channel->joinStep(), 2);
    for (const CallingThreadCase& row : callingThreadCases()) {
        SCOPED_TRACE(row.name);
        auto busy = std::make_shared<Event>(false, false);
        engineThread.PostTask([busy] { busy->Wait(Event::kForever); });
        const size_t sentBefore = transport.sent().size();
        std::future<int> answer =
            std::async(std::launch::async, [&] { return row.call(*channel); });
        const bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        const size_t sentWhileBusy = transport.sent().size();
        busy->Set();
        ASSERT_TRUE(answered);
        EXPECT_EQ(answer.get(), row.result);
        if (*row.event) {
            ASSERT_EQ(sentWhileBusy, sentBefore + 1);
            EXPECT_EQ(transport.sent().back().message.event, row.event);
        } else {
            EXPECT_EQ(sentWhileBusy, sentBefore);
        }
        drain();
    }
}

// A channel made while the engine thread is busy answers at once with the profile it was made
// with: the application may change the role of a new live channel before the engine thread ran.
TEST_F(CallingThreadOperationsTest, ANewChannelAnswersWithItsProfileWhileTheEngineThreadIsBusy) {
    auto busy = std::make_shared<Event>(false, false);
    engineThread.PostTask([busy] { busy->Wait(Event::kForever); });
    ChannelContext context = contextFor(transport, false, &time);
    context.channelProfile = kChannelProfileLiveBroadcasting;
    OrvoChannelImpl* fresh = OrvoChannelImpl::create("room2");
    fresh->initChannel(context);
    std::future<int> answer = std::async(
        std::launch::async, [fresh] { return fresh->setClientRole(kClientRoleAudience); });
    const bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    busy->Set();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer.get(), 0);
    drain();
    fresh->destroy(true);
    drain();
}

// A call that waits for its body reads a body the stopped engine thread dropped as a failure,
// not as the success a default answer would claim.
TEST_F(CallingThreadOperationsTest, CallsThatWaitForAStoppedEngineThreadFail) {
    joinToAck();
    transport.ack("joinRoom", "[0, {}]");
    drain();
    engineThread.Stop();
    const struct {
        const char* name;
        std::function<int(OrvoChannelImpl&)> call;
    } cases[] = {
        {"publish", [](OrvoChannelImpl& c) { return c.publish("cam0"); }},
        {"setPublishToID", [](OrvoChannelImpl& c) { return c.setPublishToID("cam0", "u2"); }},
        {"stopPlayMovie", [](OrvoChannelImpl& c) { return c.stopPlayMovie("movie.mp4"); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(*channel), -1) << c.name;
    ASSERT_TRUE(engineThread.Start());
}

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
        const int mutedBefore = mutes.load();
        channel->joinChannel("tok", nullptr, uid.c_str(), &options);
        drain();
        ASSERT_EQ(channel->joinStep(), 1);
        leaveRoom();
        ASSERT_EQ(channel->joinStep(), 0);
        // A loaded machine may not run the application thread at all meanwhile: every round
        // waits for one of its mutes, so each join meets the application's log lines.
        ASSERT_TRUE(waitUntil([&] { return mutes.load() > mutedBefore; }));
    }
    stop.store(true);
    application.join();
    EXPECT_GE(mutes.load(), 40);
    EXPECT_EQ(transport.apiCalls().size(), 40u);
}

} // namespace
} // namespace orvo::test
