#include "tests/room/StreamChannelFixture.h"
#include "platform/thread/Event.h"
#include "tests/support/WaitUntil.h"

#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {
namespace {

// Application threads call one channel at once while the engine thread joins, leaves and takes
// the channel's context again (createChannel of its id). Bounded: in each step of the test
// thread every application thread goes a few times through its operations, then waits for the
// next step. The steps are counted with relaxed atomics, which order nothing for
// ThreadSanitizer: only the channel's own synchronisation may order its threads.
class ChannelApplicationThreadsTest : public StreamChannelFixture {
protected:

    // Starts `threads` application threads calling the operations in every step, thread i
    // from the i-th operation on.
    void startCallers(int threads, std::vector<std::function<int(OrvoChannelImpl&)>> calls) {
        calls_ = std::move(calls);
        for (int i = 0; i < threads; ++i)
            callers_.emplace_back([this, first = size_t(i)] {
                int seen = 0;
                while (true) {
                    const int step = step_.load(std::memory_order_relaxed);
                    if (step < 0)
                        return;
                    if (step == seen) {
                        std::this_thread::yield();
                        continue;
                    }
                    seen = step;
                    for (int round = 0; round < roundsPerStep_; ++round)
                        for (size_t n = 0; n < calls_.size(); ++n)
                            answers_.push(calls_[(first + n) % calls_.size()](*channel));
                    done_.fetch_add(1, std::memory_order_relaxed);
                }
            });
    }
    // Lets every application thread go through its operations now; false when one did not
    // within the deadline.
    bool callersStep() {
        const int expected = done_.load(std::memory_order_relaxed) + int(callers_.size());
        step_.fetch_add(1, std::memory_order_relaxed);
        return waitUntil([&] { return done_.load(std::memory_order_relaxed) >= expected; });
    }
    bool onEngineThreadPausing() {
        return engineThread.Invoke([this] { return channel->leavePausing(); });
    }
    void stopCallers() {
        step_.store(-1, std::memory_order_relaxed);
        for (std::thread& caller : callers_)
            caller.join();
        callers_.clear();
    }

    // The answers the application got, for the test to check.
    class Answers {
    public:
        void push(int answer) {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.insert(answer);
        }
        std::set<int> seen() const {
            std::lock_guard<std::mutex> lock(mutex_);
            return seen_;
        }

    private:
        mutable std::mutex mutex_;
        std::set<int> seen_;
    };

    void TearDown() override {
        stopCallers();
        StreamChannelFixture::TearDown();
    }

    Answers answers_;
    // How often each application thread goes through its operations in one step.
    int roundsPerStep_ = 3;

private:
    std::vector<std::function<int(OrvoChannelImpl&)>> calls_;
    std::vector<std::thread> callers_;
    std::atomic<int> step_{0};
    std::atomic<int> done_{0};
};

// The operations that run on the caller's thread read what the engine thread writes when the
// channel takes its context again and when it joins and leaves: ThreadSanitizer reports a read
// that is not synchronised with those writes.
TEST_F(ChannelApplicationThreadsTest, CallingThreadOperationsMeetContextChangesJoinsAndLeaves) {
    static const ChannelMediaInfo destination[] = {{"u9", "room9", "t9"}};
    static const ChannelMediaRelayConfiguration relay{destination, 1};
    startCallers(2, {
        [](OrvoChannelImpl& c) { return c.setProperty("p", "__all", R"({"a":1})"); },
        [](OrvoChannelImpl& c) { return c.sendChatMsg("__all", "hi", nullptr); },
        [](OrvoChannelImpl& c) {
            return c.pubMsg("n", "id", "__all", "{}", "", "", false, nullptr);
        },
        [](OrvoChannelImpl& c) { return c.delMsg("n", "id", "__all"); },
        [](OrvoChannelImpl& c) { return c.sendCustomMessage("n", "{}"); },
        [](OrvoChannelImpl& c) { return c.evictUser("u7", 1); },
        [](OrvoChannelImpl& c) { return c.addPublishStreamUrl("rtmp://cdn/a"); },
        [](OrvoChannelImpl& c) { return c.removePublishStreamUrl("rtmp://cdn/a"); },
        [](OrvoChannelImpl& c) { return c.startChannelMediaRelay(&relay); },
        [](OrvoChannelImpl& c) { return c.stopChannelMediaRelay(); },
        [](OrvoChannelImpl& c) { return c.setPublishStreamInfo(R"({"k":"v"})", "cam1"); },
        [](OrvoChannelImpl& c) { return c.setRemoteDefaultVideoStreamType(1); },
        [](OrvoChannelImpl& c) { return c.getConnectionState(); },
        [](OrvoChannelImpl& c) { return c.channelId() == std::string("room1") ? 0 : -99; },
    });
    for (int cycle = 0; cycle < 40; ++cycle) {
        SCOPED_TRACE(cycle);
        join(false);
        ASSERT_EQ(channel->joinStep(), 2);
        ASSERT_TRUE(callersStep());
        heardBy(&handler);
        ASSERT_TRUE(callersStep());
        leaveRoom();
        ASSERT_EQ(channel->joinStep(), 0);
        ASSERT_TRUE(callersStep());
    }
    stopCallers();
    // Joined or not, every answer is one the operations give.
    for (int answer : answers_.seen())
        EXPECT_TRUE(answer == 0 || answer == 113 || answer == -1 ||
                    (answer >= kConnectionStateDisconnected && answer <= kConnectionStateFailed))
            << answer;
}

// One application thread publishes a camera while another withdraws it, again and again; the
// server answers every "publish" in order with a stream id of its own. Once both are done and
// the camera is withdrawn for good, every stream the server made has been unpublished again and
// the channel tracks no publication: no interleaving leaves a stream in the room.
TEST_F(ChannelApplicationThreadsTest, PublishAndUnpublishFromTwoThreadsLeaveNoStreamBehind) {
    join(false);
    constexpr int kRounds = 200;
    std::atomic<int> finished{0};
    std::thread publishing([&] {
        for (int i = 0; i < kRounds; ++i)
            answers_.push(channel->publish("cam0"));
        finished.fetch_add(1);
    });
    std::thread withdrawing([&] {
        for (int i = 0; i < kRounds; ++i)
            answers_.push(channel->unpublish("cam0"));
        finished.fetch_add(1);
    });
    // The server's side: each "publish" is answered with the next stream id.
    size_t answered = 0;
    std::set<std::string> made;
    auto answerPublishes = [&] {
        const std::vector<FakeRoomTransport::SentMessage> sent = transport.sent();
        for (; answered < sent.size(); ++answered) {
            if (sent[answered].message.event != "publish")
                continue;
            const std::string id = "p" + std::to_string(made.size());
            made.insert(id);
            transport.ackSent(sent[answered].message, R"([0,")" + id + R"("])");
        }
    };
    ASSERT_TRUE(waitUntil([&] {
        answerPublishes();
        return finished.load() == 2;
    }, std::chrono::seconds(60)));
    publishing.join();
    withdrawing.join();
    ASSERT_EQ(channel->unpublish("cam0"), 0);
    drain();
    answerPublishes();
    drain();
    EXPECT_FALSE(made.empty());
    std::set<std::string> unpublished;
    for (const std::string& args : argsOf("unpublish"))
        unpublished.insert(args.substr(2, args.find('"', 2) - 2));
    for (const std::string& id : made)
        EXPECT_EQ(unpublished.count(id), 1u) << id << " stays in the room";
    EXPECT_FALSE(channel->isTrackedPublication("u1:audio:audio"));
    for (int answer : answers_.seen())
        EXPECT_TRUE(answer == 0 || answer == -1) << answer;
}

// One application thread subscribes another member's stream while another unsubscribes it; the
// server answers every "subscribe" in order, sometimes before more calls come. Once the
// application has unsubscribed for good, no answer still owed starts a receiving connection
// and no retry subscribes the stream again.
TEST_F(ChannelApplicationThreadsTest, SubscribeAndUnsubscribeFromTwoThreadsEndUnsubscribed) {
    JoinChannelOptions options = quietOptions();
    options.autoSubscribeAudio = false;
    options.autoSubscribeVideo = false;
    join(false, "[0,{}]", options);
    notify("onAddStream", streamRecord("s1", "u2", "u2:video:cam0"));
    startCallers(2, {
        [](OrvoChannelImpl& c) { return c.subscribe("u2:video:cam0"); },
        [](OrvoChannelImpl& c) { return c.unsubscribe("u2:video:cam0"); },
    });
    size_t answered = 0;
    auto answerSubscribes = [&](size_t upTo) {
        const std::vector<FakeRoomTransport::SentMessage> sent = transport.sent();
        for (; answered < std::min(upTo, sent.size()); ++answered)
            if (sent[answered].message.event == "subscribe")
                transport.ackSent(sent[answered].message, "[0,true]");
        drain();
    };
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        const size_t sentBefore = transport.sent().size();
        ASSERT_TRUE(callersStep());
        // Some answers come before the next calls, some after them.
        answerSubscribes(step % 2 == 0 ? transport.sent().size() : sentBefore);
    }
    stopCallers();
    drain();
    media().journal().clear();
    ASSERT_EQ(channel->unsubscribe("u2:video:cam0"), 0);
    answerSubscribes(transport.sent().size());
    for (int tick = 0; tick < 16; ++tick)
        time.tick(TimerTag::kRetry);
    drain();
    EXPECT_THAT(calls("generateOffer"), ::testing::IsEmpty());
    onEngine([&] { EXPECT_EQ(channel->retryTable().find("u2:video:cam0"), nullptr); });
    EXPECT_EQ(transport.sent().size(), answered);
}

// Two application threads join and leave one channel at once while the test plays the servers
// and the clock. Once both are done and a last leave has run, the channel is out of the room
// for good: idle, disconnected, every session it opened closed, and every join the application
// heard of ended by one onLeaveChannel.
TEST_F(ChannelApplicationThreadsTest, JoinAndLeaveFromTwoThreadsEndOutOfTheRoom) {
    roundsPerStep_ = 1;
    startCallers(2, {
        [](OrvoChannelImpl& c) {
            JoinChannelOptions options = quietOptions();
            return c.joinChannel("tok", nullptr, "u1", &options);
        },
        [](OrvoChannelImpl& c) { return c.leaveChannel(); },
    });
    // The servers answer each request, session and "joinRoom" once, as the real ones do; an
    // answer the channel no longer waits for finds its request or session dropped. Between two
    // steps of the callers the clock ends the pauses, so the joins queued behind them start.
    size_t requests = 0, sessions = 0, joins = 0;
    auto answerWhatWaits = [&] {
        if (transport.apiCalls().size() > requests) {
            requests = transport.apiCalls().size();
            transport.answerApi(twoLines());
            drain();
        }
        if (transport.sessions().size() > sessions) {
            sessions = transport.sessions().size();
            transport.connected();
            drain();
        }
        const size_t joinRooms = argsOf("joinRoom").size();
        if (joinRooms > joins) {
            joins = joinRooms;
            transport.ack("joinRoom", "[0, {}]");
            drain();
        }
    };
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(callersStep());
        drain();
        for (int turn = 0; turn < 3; ++turn) {
            answerWhatWaits();
            time.advance(turn == 0 ? 10 : OrvoChannelImpl::kLeavePauseMs);
            drain();
        }
    }
    stopCallers();
    // The bodies queued behind a pause run once it ends; a leave among them pauses again.
    auto endPauses = [&] {
        for (int pause = 0; pause < 1000 && onEngineThreadPausing(); ++pause) {
            time.advance(OrvoChannelImpl::kLeavePauseMs);
            drain();
        }
        ASSERT_FALSE(onEngineThreadPausing());
    };
    // The callers' steps may each have ended with a leave: one more join, answered, puts the
    // channel in the room (17 when it is there already) before the last leave.
    ASSERT_NO_FATAL_FAILURE(endPauses());
    JoinChannelOptions options = quietOptions();
    channel->joinChannel("tok", nullptr, "u1", &options);
    drain();
    answerWhatWaits();
    ASSERT_EQ(channel->joinStep(), 2);
    channel->leaveChannel();
    ASSERT_NO_FATAL_FAILURE(endPauses());
    EXPECT_EQ(channel->joinStep(), 0) << testing::PrintToString(handler.texts());
    EXPECT_EQ(channel->getConnectionState(), kConnectionStateDisconnected);
    // The last session the channel opened was closed after it.
    const std::vector<std::string> journal = transport.journal();
    const auto lastConnect = std::find_if(journal.rbegin(), journal.rend(), [](const std::string& e) {
        return e.rfind("connect ", 0) == 0;
    });
    ASSERT_NE(lastConnect, journal.rend());
    EXPECT_NE(std::find(journal.rbegin(), lastConnect, "close room1"), lastConnect);
    EXPECT_EQ(handler.count("onLeaveChannel"), handler.count("onJoinChannelSuccess room1 u1"))
        << testing::PrintToString(handler.texts());
    EXPECT_GT(handler.count("onJoinChannelSuccess room1 u1"), 0u);
}

// A handler that notes every callback it hears after the application let it go.
class LetGoHandler : public RoomEventRecorder {
public:
    void onUserOnline(IOrvoChannel* channel, const char* uid, const char* properties,
                      int fromJoinList, const char* fromChannelName) override {
        heardLetGo();
        RoomEventRecorder::onUserOnline(channel, uid, properties, fromJoinList,
                                        fromChannelName);
    }
    void onUserOffline(IOrvoChannel* channel, const char* uid, int reason) override {
        heardLetGo();
        RoomEventRecorder::onUserOffline(channel, uid, reason);
    }

    std::atomic<bool> letGo{true};
    std::atomic<int> heardAfterLetGo{0};

private:
    void heardLetGo() {
        if (letGo.load())
            heardAfterLetGo.fetch_add(1);
    }
};

// An application thread swaps a channel's handler back and forth while members come and go:
// once registerEventHandler has returned, the handler it replaced hears nothing more, so the
// application may free it.
TEST_F(ChannelApplicationThreadsTest, AReplacedHandlerHearsNothingOnceTheReplacementReturned) {
    LetGoHandler first;
    LetGoHandler second;
    FakeRoomTransport own;
    // Held past destroy, whose tail drops the creator's reference.
    const RefPtr<OrvoChannelImpl> watched(OrvoChannelImpl::create("room2"));
    watched->initChannel(contextFor(own, false, &time));
    watched->setChannelOwner(&owner);
    joinToAck(watched.get(), own);
    own.ack("joinRoom", "[0, {}]");
    drain();
    ASSERT_EQ(watched->joinStep(), 2);
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapping([&] {
        LetGoHandler* handlers[] = {&first, &second};
        for (int i = 0; !stop.load(); ++i) {
            LetGoHandler& next = *handlers[i % 2];
            LetGoHandler& previous = *handlers[(i + 1) % 2];
            next.letGo.store(false);
            watched->registerEventHandler(&next);
            previous.letGo.store(true);
            swaps.fetch_add(1);
        }
    });
    for (int i = 0; i < 300; ++i) {
        const std::string user = R"({"id":"m)" + std::to_string(i % 7) + R"(","properties":{}})";
        own.notify(i % 2 == 0 ? "participantJoined" : "participantLeft", "[" + user + "]");
        if (i % 50 == 0) {
            ASSERT_TRUE(waitUntil([&, before = swaps.load()] { return swaps.load() > before; }));
        }
    }
    drain();
    stop.store(true);
    swapping.join();
    EXPECT_EQ(first.heardAfterLetGo.load(), 0);
    EXPECT_EQ(second.heardAfterLetGo.load(), 0);
    EXPECT_GT(first.count("onUserOnline m0|{}|0|(null)") +
                  second.count("onUserOnline m0|{}|0|(null)"),
              0u);
    watched->destroy(true);
    drain();
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
}

// The application releases a channel of its own and frees the channel's handler at once, while
// callbacks for it still wait on the busy engine thread: none of them may reach the handler
// once release() has returned.
TEST_F(ChannelApplicationThreadsTest, NoCallbackReachesTheHandlerOnceReleaseReturned) {
    const struct {
        const char* name;
        bool joined;
        // What leaves a callback waiting on the engine thread.
        std::function<void(OrvoChannelImpl&, FakeRoomTransport&)> pending;
    } rows[] = {
        {"a refused chat's error", false,
         [](OrvoChannelImpl& c, FakeRoomTransport&) {
             EXPECT_EQ(c.sendChatMsg("__all", "hi", nullptr), kOrvoErrNotJoined);
         }},
        {"a member who came in", true,
         [](OrvoChannelImpl&, FakeRoomTransport& t) {
             t.notify("participantJoined", R"([{"id":"u7","properties":{}}])");
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RoomEventRecorder heard;
        FakeRoomTransport own;
        OrvoChannelImpl* released = OrvoChannelImpl::create("room2");
        released->initChannel(contextFor(own, false, &time));
        released->setChannelOwner(&owner);
        released->registerEventHandler(&heard);
        drain();
        if (row.joined) {
            joinToAck(released, own);
            own.ack("joinRoom", "[0, {}]");
            drain();
            ASSERT_EQ(released->joinStep(), 2);
        }
        auto busy = std::make_shared<Event>(false, false);
        engineThread.PostTask([busy] { busy->Wait(Event::kForever); });
        row.pending(*released, own);
        released->release();
        heard.clear();  // from here on the application may have freed it
        busy->Set();
        drain();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        EXPECT_THAT(heard.texts(), ::testing::IsEmpty());
    }
}


// Two application threads start sharing the screen at the same moment, again and again; the
// media engine reports the screen in use from the capture's start until its stop, as a real
// one does. The first start is handed on and the other meets a screen in use (5), even while
// the first has not reached the media engine yet: one capture per round, never a restart.
TEST_F(ChannelApplicationThreadsTest, TwoStartsAtOnceShareTheScreenOnce) {
    join(false);
    media().setWindows({{WindowId{11}, "editor"}});
    media().onCall("startScreenCapture", [] { media().setResult("isSourceInUse", 1); });
    media().onCall("stopScreenCapture", [] { media().setResult("isSourceInUse", 0); });
    static const ScreenCaptureParameters any{};
    using Start = std::function<int(OrvoChannelImpl&)>;
    const Start byDisplay = [](OrvoChannelImpl& c) {
        return c.startScreenCaptureByDisplayId(3, &any);
    };
    const Start byWindow = [](OrvoChannelImpl& c) {
        return c.startScreenCaptureByWindowId(11, &any);
    };
    const struct {
        const char* name;
        Start first;
        Start second;
    } rows[] = {
        {"two displays", byDisplay, byDisplay},
        {"two windows", byWindow, byWindow},
        {"a display and a window", byDisplay, byWindow},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(round);
            const int capturesBefore = media().journal().count("startScreenCapture");
            std::atomic<int> ready{0};
            int answers[2] = {-99, -99};
            auto caller = [&](const Start& start, int& answer) {
                ready.fetch_add(1);
                while (ready.load() < 2)
                    std::this_thread::yield();
                answer = start(*channel);
            };
            std::thread one(caller, std::cref(row.first), std::ref(answers[0]));
            std::thread other(caller, std::cref(row.second), std::ref(answers[1]));
            one.join();
            other.join();
            drain();
            std::sort(std::begin(answers), std::end(answers));
            ASSERT_EQ(answers[0], 0);
            ASSERT_EQ(answers[1], 5);
            ASSERT_EQ(media().journal().count("startScreenCapture"), capturesBefore + 1);
            ASSERT_EQ(channel->stopScreenCapture(), 0);
            drain();
        }
    }
}

} // namespace
} // namespace orvo::test
