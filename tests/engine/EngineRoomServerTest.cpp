#include "common/JsonValue.h"
#include "tests/engine/EngineRoomFixture.h"
#include "tests/support/RoomMemberClient.h"
#include "tests/support/TextOccurrences.h"

#include <gmock/gmock.h>

#include <memory>

namespace orvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char kHost[] = "127.0.0.151";
constexpr char kChannel[] = "room1";

// The first word of each event: the server time varies from run to run.
std::vector<std::string> eventNames(const std::vector<std::string>& texts) {
    std::vector<std::string> names;
    for (const std::string& text : texts)
        names.push_back(text.substr(0, text.find(' ')));
    return names;
}

// The real engine joins a room of the loopback room server, which checks the "joinRoom" body
// (every key, its type and the join signature) and answers with the room's users and an empty
// message list; another member, already in the room, hears the join and the leave.
class EngineRoomServerTest : public EngineRoomFixture {
protected:
    void startRoom() {
        ASSERT_NO_FATAL_FAILURE(startRoomServer(kHost));
        other = std::make_unique<RoomMemberClient>(kHost, kChannel, "u0");
        ASSERT_EQ(other->join().size(), 2u);
    }

    std::unique_ptr<RoomMemberClient> other;
};

} // namespace

TEST_F(EngineRoomServerTest, JoinLeaveAndReleaseOnTheRoomServerLeaveNoThreadBehind) {
    // A fresh engine counted from before it started.
    releaseEngine(true);
    ASSERT_TRUE(waitForEngineDeletions());
    ASSERT_NO_FATAL_FAILURE(startRoom());
    media().drainEvents();  // the media thread exists from here on
    ASSERT_TRUE(waitForEngineThreadsToEnd());
    const int baseline = threadCount();
    engine_ = static_cast<OrvoEngineImpl*>(createRtcEngine());
    ASSERT_NO_FATAL_FAILURE(initializeEngine());

    // Nothing published: the other member hears only the join and the leave.
    JoinChannelOptions options;
    options.autoPublishAudio = false;
    options.autoPublishVideo = false;
    ASSERT_EQ(engine_->joinChannel("tok", kChannel, nullptr, "u1", &options), 0);
    ASSERT_TRUE(recorder.waitFor("onMsgListEnd"));
    const std::vector<std::string> joined = recorder.texts();
    EXPECT_THAT(eventNames(joined),
                ElementsAre("onChannelConnectionState", "onChannelConnectionState",
                            "onJoinChannelSuccess", "onServerTimestamp", "onJoinSignalInfo",
                            "onUserOnline", "onMsgListEnd"));
    EXPECT_THAT(joined, ::testing::IsSupersetOf({"onChannelConnectionState 2 0",
                                                 "onChannelConnectionState 3 1",
                                                 "onJoinChannelSuccess room1 u1",
                                                 "onJoinSignalInfo |room1",
                                                 "onUserOnline u0|{}|1|(null)"}));
    const std::thread::id engineThread = engineThreadId();
    for (const RoomEventRecorder::Event& event : recorder.events())
        EXPECT_EQ(event.thread, engineThread) << event.text;
    const SignalMessage heard = other->notification(0);
    EXPECT_EQ(heard.event, "participantJoined");
    EXPECT_THAT(heard.args, HasSubstr(R"("id":"u1")"));

    EXPECT_EQ(engine_->leaveChannel(), 0);
    ASSERT_TRUE(recorder.waitFor("onLeaveChannel"));
    // Then the media engine drops the room's user and the room, on the engine thread.
    ASSERT_TRUE(media().journal().waitFor("leaveChannel", std::chrono::seconds(5)));
    std::vector<std::string> dropped;
    for (const JournalEntry& entry : media().journal().entries()) {
        if (entry.method == "removeRemoteUser" || entry.method == "setupRemoteVideoWithUserID" ||
            entry.method == "leaveChannel") {
            dropped.push_back(entry.method + " " + entry.arguments);
            EXPECT_EQ(entry.threadId, engineThread) << entry.method;
        }
    }
    EXPECT_THAT(dropped, ElementsAre("removeRemoteUser u0", "setupRemoteVideoWithUserID u0,0,0",
                                     "leaveChannel room1"));
    const SignalMessage left = other->notification(1);
    EXPECT_EQ(left.event, "participantLeft");
    EXPECT_EQ(jsonText(JsonValue(RoomMemberClient::parsedArgs(left.args))),
              R"(["u1","room1",0])");

    releaseEngine(true);
    ASSERT_TRUE(waitForEngineDeletions());
    EXPECT_TRUE(waitForThreadCount(baseline)) << threadCount() << " threads, " << baseline
                                              << " before the engine";
    other.reset();
    roomServer.reset();  // its threads are done printing
    EXPECT_THAT(printedText(),
                HasSubstr("u1 joined room1 (rtc, host); 1 user already there, 0 streams; "
                          "told 1 member"));
    EXPECT_THAT(printedText(), HasSubstr("u1 in room1 left; told 1 member"));
}

} // namespace orvo::test

namespace orvo::test {
namespace {

constexpr char kManyChannelsHost[] = "127.0.0.253";

size_t joinsHeard(const RoomEventRecorder& recorder) {
    size_t joins = 0;
    for (const std::string& text : recorder.texts())
        joins += text.rfind("onJoinChannelSuccess", 0) == 0;
    return joins;
}

} // namespace

// The channels' timers share one timer thread: a joined channel more is no thread more.
TEST_F(EngineRoomFixture, MoreJoinedChannelsAddNoThread) {
    ASSERT_NO_FATAL_FAILURE(startRoomServer(kManyChannelsHost));
    ASSERT_NO_FATAL_FAILURE(initializeEngine());
    const auto join = [&](const std::string& room) {
        IOrvoChannel* channel = engine_->createChannel(room.c_str());
        ASSERT_NE(channel, nullptr);
        ASSERT_EQ(channel->registerEventHandler(&recorder), 0);
        const JoinChannelOptions options;
        ASSERT_EQ(channel->joinChannel("tok", nullptr, "u1", &options), 0);
    };
    ASSERT_NO_FATAL_FAILURE(join("roomone"));
    ASSERT_TRUE(waitUntil([&] { return joinsHeard(recorder) == 1; }));
    const int withOne = threadCount();
    for (const char* room : {"roomtwo", "roomthree", "roomfour", "roomfive"})
        ASSERT_NO_FATAL_FAILURE(join(room));
    ASSERT_TRUE(waitUntil([&] { return joinsHeard(recorder) == 5; }));
    // Name lookups and the like may come and go; what stays does not grow.
    EXPECT_TRUE(waitForThreadCount(withOne)) << threadCount() << " threads, " << withOne
                                             << " with one channel";
}

} // namespace orvo::test

namespace orvo::test {
namespace {

constexpr char kHundredChannelsHost[] = "127.0.0.252";

} // namespace

// A hundred channels join rooms of the room server at once; the release sends every
// "leaveRoom" first and their pauses wait side by side, so one pause of the clock ends them all.
TEST_F(EngineRoomFixture, AHundredChannelsJoinAndTheirReleaseTakesOnePause) {
    constexpr size_t kChannels = 100;
    ASSERT_NO_FATAL_FAILURE(startRoomServer(kHundredChannelsHost));
    engine_->setChannelTimeForTest(&channelTime);
    ASSERT_NO_FATAL_FAILURE(initializeEngine());
    const JoinChannelOptions options;
    for (size_t i = 0; i < kChannels; ++i) {
        IOrvoChannel* channel = engine_->createChannel(("many" + std::to_string(i)).c_str());
        ASSERT_NE(channel, nullptr) << i;
        ASSERT_EQ(channel->registerEventHandler(&recorder), 0);
        ASSERT_EQ(channel->joinChannel("tok", nullptr, "u1", &options), 0) << i;
    }
    // A hundred joins with their publications take 3 s under ThreadSanitizer alone and ten
    // times that on a loaded machine; the deadline only bounds a join that never ends.
    ASSERT_TRUE(waitUntil([&] { return joinsHeard(recorder) == kChannels; },
                          std::chrono::seconds(90)))
        << joinsHeard(recorder) << " of " << kChannels << " channels joined";

    releaseEngine(false);
    // Every channel said goodbye and waits in its pause, on a clock that has not moved.
    ASSERT_TRUE(waitUntil([&] {
        return occurrences(printedText(), ": leaveRoom ") == kChannels &&
               channelTime.delayedWaiting() >= kChannels;
    }, std::chrono::seconds(30)))
        << occurrences(printedText(), ": leaveRoom ") << " leaves, "
        << channelTime.delayedWaiting() << " pauses waiting";
    channelTime.advance(1000);
    EXPECT_TRUE(waitForEngineDeletions(std::chrono::seconds(30)));
    EXPECT_EQ(channelTime.delayedWaiting(), 0u);
}

} // namespace orvo::test

namespace orvo::test {
namespace {

constexpr char kRejoinHost[] = "127.0.0.246";

} // namespace

// A channel released in the room keeps its id while it leaves; creating the id again meanwhile
// gives a new channel that stays, while the old one ends once its pause is over.
TEST_F(EngineRoomFixture, AChannelCreatedWhileItsPredecessorLeavesIsANewOneThatStays) {
    ASSERT_NO_FATAL_FAILURE(startRoomServer(kRejoinHost));
    engine_->setChannelTimeForTest(&channelTime);
    ASSERT_NO_FATAL_FAILURE(initializeEngine());
    const JoinChannelOptions options;
    IOrvoChannel* first = engine_->createChannel("again");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->registerEventHandler(&recorder), 0);
    ASSERT_EQ(first->joinChannel("tok", nullptr, "u1", &options), 0);
    ASSERT_TRUE(waitUntil([&] { return joinsHeard(recorder) == 1; }));

    ASSERT_EQ(first->release(), 0);
    ASSERT_TRUE(waitUntil([&] {
        return occurrences(printedText(), ": leaveRoom ") == 1 &&
               channelTime.delayedWaiting() >= 1;
    }));
    IOrvoChannel* second = engine_->createChannel("again");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The old channel's pause ends and it goes; the new one is still the id's channel.
    channelTime.advance(1000);
    ASSERT_TRUE(waitUntil([&] {
        engine_->Invoke([] {});
        return channelTime.delayedWaiting() == 0;
    }));
    engine_->Invoke([] {});
    EXPECT_EQ(engine_->createChannel("again"), second);
    ASSERT_EQ(second->registerEventHandler(&recorder), 0);
    ASSERT_EQ(second->joinChannel("tok", nullptr, "u1", &options), 0);
    EXPECT_TRUE(waitUntil([&] {
        return joinsHeard(recorder) == 2 &&
               second->getConnectionState() == kConnectionStateConnected;
    }));
}

} // namespace orvo::test
