#include "platform/avcore/IMediaEngineObserver.h"
#include "platform/thread/Event.h"
#include "room/NetworkTestChannelId.h"
#include "room/OrvoChannelImpl.h"
#include "tests/engine/EngineRoomFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace orvo::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

constexpr char kChannelIdMessage[] = "onError 2 ChannelId must less than 64 letters or numbers.";

// Line A is not usable, so a join connects line B, which holds its "joinRoom" acknowledgements
// back unless a test lets them through.
class EngineChannelTest : public EngineRoomFixture {
protected:
    void startRoomServers(const std::string& loopback) {
        ASSERT_NO_FATAL_FAILURE(startServers(loopback, 2));
        lineB->withholdAcks("joinRoom", true);
        answerGetConfig(roomAnswer(line(*lineA, "api-line.test", false) + "," + line(*lineB)));
        ASSERT_NO_FATAL_FAILURE(initializeEngine());
    }
};

} // namespace

TEST_F(EngineChannelTest, JoinReachesTheSecondLineOnLoopbackAndReportsOnTheEngineThread) {
    startRoomServers("127.0.0.121");
    JoinChannelOptions options;
    EXPECT_EQ(engine_->joinChannel("tok", "room1", nullptr, "u1", &options), 0);
    ASSERT_TRUE(recorder.waitFor("onChannelConnectionState 3 1"));
    ASSERT_EQ(api->received().size(), 1u);
    EXPECT_EQ(api->received()[0].request.path, "/ClientAPI/v3/getconfig");
    EXPECT_EQ(api->received()[0].request.query,
              "channel_id=room1&user_id=u1&app_id=0123456789abcdef0123456789abcdef&token=tok"
              "&restrict=0&channel_type=1&bundle_id=com.orvokit.sdk");
    const std::thread::id engineThread = engineThreadId();
    const std::vector<RoomEventRecorder::Event> events = recorder.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text, "onChannelConnectionState 2 0");
    EXPECT_EQ(events[1].text, "onChannelConnectionState 3 1");
    for (const RoomEventRecorder::Event& event : events)
        EXPECT_EQ(event.thread, engineThread);
    EXPECT_EQ(engine_->getConnectionState(), kConnectionStateConnected);

    EXPECT_EQ(engine_->leaveChannel(), 0);
    ASSERT_TRUE(lineB->waitReceived(2, 5s));
    EXPECT_EQ(lineB->received()[0].message.event, "joinRoom");
    EXPECT_EQ(lineB->received()[1].message.event, "leaveRoom");
    EXPECT_TRUE(lineA->received().empty());
}

// The throw-away room of a network test is asked for as a test room, with no token and without
// the bundle id that the application's own rooms carry.
TEST_F(EngineChannelTest, ATestChannelAsksForItsRoomWithoutTheBundleId) {
    startRoomServers("127.0.0.22");
    ASSERT_EQ(engine_->startEchoTest(1), 0);
    ASSERT_TRUE(api->waitReceived(1, 5s));
    const std::string channelId = engine_->channelMapForTest().defaultChannelId();
    ASSERT_TRUE(isNetworkTestChannelId(channelId)) << channelId;
    EXPECT_EQ(api->received()[0].request.query,
              "channel_id=" + channelId + "&user_id=" + networkTestUserId(channelId) +
                  "&app_id=0123456789abcdef0123456789abcdef&restrict=0&channel_type=2");
    EXPECT_EQ(engine_->stopEchoTest(), 0);
}

TEST_F(EngineChannelTest, WithoutADefaultChannelTheRoomCallsAnswerPlainly) {
    JoinChannelOptions options;
    EXPECT_EQ(engine_->joinChannel("", "room1", nullptr, "u1", &options), 7);  // not initialised
    EXPECT_EQ(engine_->createChannel("room1"), nullptr);
    startRoomServers("127.0.0.125");
    EXPECT_EQ(engine_->getConnectionState(), kConnectionStateDisconnected);
    EXPECT_EQ(engine_->leaveChannel(), 0);
    EXPECT_EQ(engine_->joinChannel("", "", nullptr, "u1", &options), -1);
    EXPECT_EQ(engine_->joinChannel("", "a-b", nullptr, "u1", &options), 0);
    ASSERT_TRUE(recorder.waitFor(kChannelIdMessage));
    engine_->Invoke([] {});
    EXPECT_EQ(engine_->getConnectionState(), kConnectionStateDisconnected);
    EXPECT_TRUE(api->received().empty());
}

TEST_F(EngineChannelTest, ChannelIdsAreCheckedAndTheSameIdGivesTheSameChannel) {
    startRoomServers("127.0.0.122");
    const struct {
        std::string id;
        bool accepted;
    } cases[] = {
        {std::string(64, 'a'), true}, {std::string(65, 'a'), false}, {"", false},
        {"a-b", false},               {"a b", false},                {"Room42", true},
    };
    size_t refusals = 0;
    for (const auto& c : cases) {
        IOrvoChannel* channel = engine_->createChannel(c.id.c_str());
        EXPECT_EQ(channel != nullptr, c.accepted) << c.id;
        if (!c.accepted) {
            ASSERT_TRUE(recorder.waitFor(kChannelIdMessage, ++refusals)) << c.id;
        }
        if (channel) {
            EXPECT_EQ(engine_->createChannel(c.id.c_str()), channel);
            EXPECT_EQ(channel->release(), 0);
        }
    }
}

// Two application threads that start a default channel at the same moment (two joins with
// other ids, or a join and a network test) make one: the other call is refused with 16, so no
// channel is left joining that is not the default channel, which nothing could leave. The
// race is run for many rounds, each on a fresh engine whose API host never answers.
TEST_F(EngineChannelTest, TwoThreadsStartingADefaultChannelAtOnceMakeOne) {
    const struct {
        const char* name;
        std::function<int(OrvoEngineImpl&)> second;
    } rows[] = {
        {"two joins",
         [](OrvoEngineImpl& e) {
             return e.joinChannelEx("tok", "roomB", nullptr, "u2", false, false, false);
         }},
        {"a join and an echo test", [](OrvoEngineImpl& e) { return e.startEchoTest(1); }},
    };
    constexpr int kRounds = 40;
    channelTime.runDelayedAtOnce(true);  // each round's release ends without a pause
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (int round = 0; round < kRounds; ++round) {
            ASSERT_NO_FATAL_FAILURE(startFreshEngine());
            engine_->setChannelTimeForTest(&channelTime);
            InitContext init = context(R"({"server":"127.0.0.200"})");
            ASSERT_EQ(engine_->initialize(&init), 0);
            OrvoEngineImpl& engine = *engine_;
            std::atomic<int> ready{0};
            const auto together = [&ready] {
                ++ready;
                while (ready.load() < 2) {
                }
            };
            int first = -100;
            int second = -100;
            std::thread other([&] {
                together();
                second = row.second(engine);
            });
            together();
            first = engine.joinChannelEx("tok", "roomA", nullptr, "u1", false, false, false);
            other.join();
            const std::vector<int> answers = {std::min(first, second), std::max(first, second)};
            ASSERT_EQ(answers, (std::vector<int>{0, kOrvoErrAlreadyExists})) << "round " << round;
            ASSERT_EQ(engine.channelMapForTest().snapshot().size(), 1u) << "round " << round;
            releaseEngine(true);
        }
    }
}

TEST_F(EngineChannelTest, LeaveThenJoinFromAnApplicationThreadWorksAgain) {
    startRoomServers("127.0.0.123");
    JoinChannelOptions options;
    EXPECT_EQ(engine_->joinChannel("", "room1", nullptr, "u1", &options), 0);
    ASSERT_TRUE(recorder.waitFor("onChannelConnectionState 3 1"));
    EXPECT_EQ(engine_->joinChannel("", "room1", nullptr, "u1", &options), 16);
    EXPECT_EQ(engine_->leaveChannel(), 0);
    ASSERT_TRUE(lineB->waitReceived(2, 5s));
    EXPECT_EQ(engine_->joinChannel("", "room1", nullptr, "u1", &options), 0);
    ASSERT_TRUE(recorder.waitFor("onChannelConnectionState 3 1", 2));
    EXPECT_EQ(engine_->leaveChannel(), 0);
    ASSERT_TRUE(lineB->waitReceived(4, 5s));
    EXPECT_EQ(api->received().size(), 2u);
    // The leave's tail has run 1000 ms after "leaveRoom": no default channel is left.
    waitUntil([&] { return engine_->getConnectionState() == kConnectionStateDisconnected; });
    EXPECT_EQ(engine_->getConnectionState(), kConnectionStateDisconnected);
}

TEST_F(EngineChannelTest, LeavingAgainFromTheLeaveCallbackReleasesTheChannelOnce) {
    // The application asks the engine to leave again as it hears of the leave.
    class LeavingAgain : public RoomEventRecorder {
    public:
        void onLeaveChannel(const RtcStats* stats) override {
            RoomEventRecorder::onLeaveChannel(stats);
            engine->leaveChannel();
        }
        IOrvoEngine* engine = nullptr;
    } leaving;
    startRoomServers("127.0.0.192");
    leaving.engine = engine_;
    ASSERT_TRUE(engine_->registerEventHandler(&leaving));
    lineB->withholdAcks("joinRoom", false);
    lineB->setAckArgs("joinRoom", "[0, {}]");
    JoinChannelOptions options;
    EXPECT_EQ(engine_->joinChannel("", "room1", nullptr, "u1", &options), 0);
    ASSERT_TRUE(leaving.waitFor("onMsgListEnd"));
    EXPECT_EQ(engine_->leaveChannel(), 0);
    ASSERT_TRUE(leaving.waitFor("onLeaveChannel"));
    engine_->Invoke([] {});
    EXPECT_EQ(leaving.count("onLeaveChannel"), 1u);
    EXPECT_EQ(engine_->getConnectionState(), kConnectionStateDisconnected);
    ASSERT_TRUE(engine_->registerEventHandler(&recorder));  // before this handler goes
}

// A channel the application holds from createChannel stays valid when it is, or becomes, the
// default channel: the engine's leave leaves it, and the application's release ends it.
TEST_F(EngineChannelTest, TheEnginesLeaveKeepsADefaultChannelTheApplicationHolds) {
    engine_->setChannelTimeForTest(&channelTime);
    channelTime.runDelayedAtOnce(true);  // the leave's pause
    startRoomServers("127.0.0.15");
    lineB->withholdAcks("joinRoom", false);
    lineB->setAckArgs("joinRoom", "[0, {}]");
    const struct {
        const char* channelId;
        bool createdBeforeTheJoin;
    } cases[] = {{"room1", true}, {"room2", false}};
    JoinChannelOptions options;
    size_t joins = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.channelId);
        IOrvoChannel* held = nullptr;
        if (row.createdBeforeTheJoin)
            held = engine_->createChannel(row.channelId);
        EXPECT_EQ(engine_->joinChannel("", row.channelId, nullptr, "u1", &options), 0);
        ASSERT_TRUE(recorder.waitFor("onMsgListEnd", ++joins));
        if (!row.createdBeforeTheJoin)
            held = engine_->createChannel(row.channelId);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(engine_->leaveChannel(), 0);
        ASSERT_TRUE(recorder.waitFor("onLeaveChannel", joins));
        ASSERT_TRUE(waitUntil(
            [&] { return engine_->getConnectionState() == kConnectionStateDisconnected; }));
        EXPECT_EQ(engine_->channelMapForTest().channelById(row.channelId).get(), held);
        EXPECT_STREQ(held->channelId(), row.channelId);
        EXPECT_EQ(held->release(), 0);
        EXPECT_TRUE(
            waitUntil([&] { return !engine_->channelMapForTest().channelById(row.channelId); }));
    }
}

TEST_F(EngineChannelTest, AHandlerFreedAfterUnregisterIsNeverCalled) {
    startRoomServers("127.0.0.124");
    auto freed = std::make_unique<RoomEventRecorder>();
    ASSERT_TRUE(engine_->registerEventHandler(freed.get()));
    JoinChannelOptions options;
    EXPECT_EQ(engine_->joinChannel("", "room1", nullptr, "u1", &options), 0);
    ASSERT_TRUE(freed->waitFor("onChannelConnectionState 3 1"));
    // The channel keeps its owner: it can still leave and be released.
    ASSERT_TRUE(engine_->unregisterEventHandler());
    freed.reset();
    EXPECT_EQ(engine_->joinChannel("", "room1", nullptr, "u1", &options), 16);
    EXPECT_EQ(engine_->leaveChannel(), 0);
    ASSERT_TRUE(lineB->waitReceived(2, 5s));
    EXPECT_EQ(engine_->joinChannel("", "room1", nullptr, "u1", &options), 0);
    ASSERT_TRUE(api->waitReceived(2, 5s));
}

TEST_F(EngineChannelTest, MediaEngineErrorsReachTheHandlerOfTheirChannelOnTheEngineThread) {
    startRoomServers("127.0.0.126");
    JoinChannelOptions options;
    EXPECT_EQ(engine_->joinChannel("", "room1", nullptr, "u1", &options), 0);
    ASSERT_TRUE(recorder.waitFor("onChannelConnectionState 3 1"));
    IOrvoChannel* side = engine_->createChannel("side");
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->registerEventHandler(&recorder), 0);

    media().emit([](IMediaEngineObserver* observer) {
        observer->onError("side", 501, "publish failed");
        observer->onDefaultChannelError(601, "subscribe failed");
        observer->onError("room1", 502, "offer failed");
        observer->onError("gone", 503, "nobody has it");
    });
    media().drainEvents();
    engine_->Invoke([] {});  // the posted reports have run

    const struct {
        const char* text;
        IOrvoChannel* channel;  // null: the engine handler's form
    } expected[] = {
        {"onError 501 publish failed", side},
        {"onError 601 subscribe failed", nullptr},
        {"onError 502 offer failed", nullptr},
    };
    std::vector<RoomEventRecorder::Event> errors;
    for (const RoomEventRecorder::Event& event : recorder.events())
        if (event.text.rfind("onError", 0) == 0)
            errors.push_back(event);
    ASSERT_EQ(errors.size(), std::size(expected));
    const std::thread::id engineThread = engineThreadId();
    for (size_t i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i].text, expected[i].text);
        EXPECT_EQ(errors[i].channel, expected[i].channel) << expected[i].text;
        EXPECT_EQ(errors[i].thread, engineThread) << expected[i].text;
    }

    EXPECT_EQ(side->release(), 0);
    engine_->Invoke([] {});
    media().emit([](IMediaEngineObserver* observer) {
        observer->onError("side", 504, "after the release");
    });
    media().drainEvents();
    engine_->Invoke([] {});
    EXPECT_EQ(recorder.count("onError 504 after the release"), 0u);
}

TEST_F(EngineChannelTest, AHandlerRegisteredAgainHearsTheJoinedChannelAndTheOldOneNothing) {
    startRoomServers("127.0.0.239");
    JoinChannelOptions options;
    EXPECT_EQ(engine_->joinChannel("", "room1", nullptr, "u1", &options), 0);
    ASSERT_TRUE(recorder.waitFor("onChannelConnectionState 3 1"));
    // Registering again, after an unregister or over a handler, reaches the joined channel.
    RoomEventRecorder replaced;
    RoomEventRecorder again;
    ASSERT_TRUE(engine_->unregisterEventHandler());
    ASSERT_TRUE(engine_->registerEventHandler(&replaced));
    ASSERT_TRUE(engine_->registerEventHandler(&again));
    media().emit([](IMediaEngineObserver* observer) {
        observer->onDefaultChannelError(601, "after registering again");
    });
    media().drainEvents();
    engine_->Invoke([] {});
    EXPECT_EQ(again.count("onError 601 after registering again"), 1u);
    EXPECT_TRUE(replaced.events().empty());
    EXPECT_EQ(recorder.count("onError 601 after registering again"), 0u);
    ASSERT_TRUE(engine_->unregisterEventHandler());
}

TEST_F(EngineChannelTest, AChannelHandedTheContextBeforeAnUnregisterDoesNotTakeTheOldHandlerBack) {
    // Holds the engine thread in its first error callback, then unregisters itself from there.
    class UnregisteringOnError : public RoomEventRecorder {
    public:
        void onError(int code, const char* message) override {
            RoomEventRecorder::onError(code, message);
            if (code != 1)
                return;
            entered.Set();
            ASSERT_TRUE(mayGoOn.Wait(5000));
            engine->unregisterEventHandler();
            unregistered = events().size();
        }
        IOrvoEngine* engine = nullptr;
        orvo::Event entered{true, false};
        orvo::Event mayGoOn{true, false};
        size_t unregistered = 0;
    } handler;
    startRoomServers("127.0.0.248");
    handler.engine = engine_;
    ASSERT_TRUE(engine_->registerEventHandler(&handler));
    JoinChannelOptions options;
    EXPECT_EQ(engine_->joinChannel("", "room1", nullptr, "u1", &options), 0);
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1"));

    engine_->onError(1, "hold");
    ASSERT_TRUE(handler.entered.Wait(5000));
    // The context is handed over while the handler is set, and applied after the unregister.
    IOrvoChannel* again = engine_->createChannel("room1");
    ASSERT_NE(again, nullptr);
    handler.mayGoOn.Set();
    engine_->Invoke([] {});

    media().emit([](IMediaEngineObserver* observer) {
        observer->onDefaultChannelError(601, "after the unregister");
    });
    media().drainEvents();
    engine_->Invoke([] {});
    EXPECT_EQ(handler.events().size(), handler.unregistered);
}

TEST_F(EngineChannelTest, AChannelHandlerReplacedDuringItsCallIsNotUsedAfterTheReplacement) {
    Event entered(true, false);
    Event freed(true, false);
    std::atomic<bool> calledAfterFree{false};
    // Its error callback runs on until the application has freed it, or for a moment.
    class SlowOnError final : public RoomEventRecorder {
    public:
        SlowOnError(orvo::Event& entered, orvo::Event& freed, std::atomic<bool>& calledAfterFree)
            : entered_(entered), freed_(freed), calledAfterFree_(calledAfterFree) {}
        void onError(IOrvoChannel* channel, int code, const char* message) override {
            entered_.Set();
            if (freed_.Wait(200))
                calledAfterFree_ = true;
            RoomEventRecorder::onError(channel, code, message);
        }

    private:
        orvo::Event& entered_;
        orvo::Event& freed_;
        std::atomic<bool>& calledAfterFree_;
    };
    startRoomServers("127.0.0.249");
    IOrvoChannel* side = engine_->createChannel("side");
    ASSERT_NE(side, nullptr);
    auto* slow = new SlowOnError(entered, freed, calledAfterFree);
    EXPECT_EQ(side->registerEventHandler(slow), 0);

    media().emit([](IMediaEngineObserver* observer) { observer->onError("side", 501, "late"); });
    media().drainEvents();
    ASSERT_TRUE(entered.Wait(5000));
    std::thread application([&] {
        EXPECT_EQ(side->registerEventHandler(&recorder), 0);
        delete slow;
        freed.Set();
    });
    application.join();
    engine_->Invoke([] {});
    EXPECT_FALSE(calledAfterFree.load());
    EXPECT_EQ(side->release(), 0);
}

} // namespace orvo::test

namespace orvo::test {

// A channel "side" of the application's own, joined as u1 on a scripted line of the address.
class EvictedChannelTest : public EngineRoomFixture {
protected:
    void joinSideChannel(const std::string& loopback, IOrvoChannel** side) {
        ASSERT_NO_FATAL_FAILURE(startServers(loopback, 1));
        lineA->setAckArgs("joinRoom", "[0, {}]");
        answerGetConfig(roomAnswer(line(*lineA)));
        ASSERT_NO_FATAL_FAILURE(initializeEngine());
        *side = engine_->createChannel("side");
        ASSERT_NE(*side, nullptr);
        ASSERT_EQ((*side)->registerEventHandler(&recorder), 0);
        const JoinChannelOptions options = quietJoin();
        ASSERT_EQ((*side)->joinChannel("tok", nullptr, "u1", &options), 0);
        ASSERT_TRUE(recorder.waitFor("onJoinChannelSuccess side u1"));
        ASSERT_TRUE(lineA->waitReceived(1, std::chrono::seconds(5)));
    }
};

// The server evicts the local user from a channel of the application's own: the channel leaves
// the room and the engine's lookups, but the application's pointer stays valid. Calls on it
// answer as on a channel that is not joined, a new join is refused with a clear error, and
// its release ends it; the id is free for a new channel meanwhile. Under ASan a use of a freed
// channel would fail the run.
TEST_F(EvictedChannelTest, AnEvictedChannelStaysValidUntilTheApplicationReleasesIt) {
    engine_->setChannelTimeForTest(&channelTime);
    IOrvoChannel* side = nullptr;
    ASSERT_NO_FATAL_FAILURE(joinSideChannel("127.0.0.134", &side));
    const JoinChannelOptions options = quietJoin();

    lineA->notify(lineA->received()[0].client, "participantEvicted", R"([{"reason":4}])");
    ASSERT_TRUE(waitUntil([&] { return channelTime.delayedWaiting() >= 1; }));
    // The leave's pause is posted before the eviction sets the channel aside, in the same task
    // of the engine thread; createChannel runs on this thread.
    engine_->Invoke([] {});
    IOrvoChannel* next = engine_->createChannel("side");  // the id is free at once
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, side);
    channelTime.advance(OrvoChannelImpl::kLeavePauseMs);
    ASSERT_TRUE(recorder.waitFor("onLocalUserEvicted 4"));
    // The "leaveRoom" crosses the loopback on its own time.
    ASSERT_TRUE(waitUntil([&] { return lineA->received().size() >= 2; }));
    std::vector<std::string> heard;
    for (const RoomEventRecorder::Event& event : recorder.events())
        if (event.channel == side)
            heard.push_back(event.text);
    EXPECT_THAT(heard, ElementsAre("onChannelConnectionState 2 0", "onChannelConnectionState 3 1",
                                   "onJoinChannelSuccess side u1", "onMsgListEnd",
                                   "onChannelConnectionState 1 5", "onLeaveChannel",
                                   "onLocalUserEvicted 4"));

    // The application's pointer still works: a channel that is not joined, refusing a join.
    engine_->Invoke([] {});
    EXPECT_EQ(side->getConnectionState(), kConnectionStateDisconnected);
    EXPECT_STREQ(side->channelId(), "side");
    EXPECT_EQ(side->playEffect(1, "/a.wav", 0, 1, 0, 100, true, 0, 0, 0, 0), 113);
    EXPECT_TRUE(recorder.waitFor("onError 113 "));
    EXPECT_EQ(side->joinChannel("tok", nullptr, "u1", &options), 0);
    EXPECT_TRUE(recorder.waitFor(
        "onError 5 The local user was evicted from this channel; release it and create a new "
        "one."));
    EXPECT_EQ(lineA->received().size(), 2u);  // "joinRoom" and "leaveRoom" only

    EXPECT_EQ(side->release(), 0);
    engine_->Invoke([] {});
    EXPECT_EQ(engine_->createChannel("side"), next);
}

// An evicted channel the application never releases still goes with the engine's release:
// under ASan's leak check a channel left behind would fail the run.
TEST_F(EvictedChannelTest, AnEvictedChannelLeftUnreleasedGoesWithTheEngine) {
    IOrvoChannel* side = nullptr;
    ASSERT_NO_FATAL_FAILURE(joinSideChannel("127.0.0.135", &side));
    lineA->notify(lineA->received()[0].client, "participantEvicted", "[{}]");
    ASSERT_TRUE(recorder.waitFor("onLocalUserEvicted 0"));
    releaseEngine(true);
    EXPECT_TRUE(waitForEngineDeletions(std::chrono::seconds(10)));
}

} // namespace orvo::test
