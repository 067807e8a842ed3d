#include "common/RefPtr.h"
#include "platform/thread/Thread.h"
#include "room/ChannelErrors.h"
#include "room/SystemChannelTime.h"
#include "tests/room/FakeTransportChannel.h"
#include "tests/support/WaitUntil.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace orvo;
using namespace orvo::test;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

// The real clock, whose delayed tasks are also held until the test releases them: a delay ends
// once its real time has passed and the test let it go, so the test does what it must inside a
// pause however slowly the machine lets it run.
class HeldRealChannelTime : public IChannelTime {
public:
    // Any thread.
    int64_t nowMs() override { return real_.nowMs(); }
    // Any thread: task runs on thread once ms have passed and release() was called.
    void postDelayed(Thread* thread, int ms, std::function<void()> task) override {
        real_.postDelayed(thread, ms, [this, thread, task = std::move(task)]() mutable {
            std::lock_guard<std::mutex> lock(mutex_);
            expiredAt_ = std::chrono::steady_clock::now();
            if (released_)
                thread->PostTask(std::move(task));
            else
                held_.emplace_back(thread, std::move(task));
        });
    }
    // Any thread.
    std::unique_ptr<Timer> makeTimer(TimerTag tag, int intervalMs,
                                     std::function<void()> onTick) override {
        return real_.makeTimer(tag, intervalMs, std::move(onTick));
    }
    // Any thread: lets the delays that expired go, and every later one once it expires.
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        for (auto& held : held_)
            held.first->PostTask(std::move(held.second));
        held_.clear();
    }
    // Any thread: when the last delay's real time had passed.
    std::optional<std::chrono::steady_clock::time_point> expiredAt() {
        std::lock_guard<std::mutex> lock(mutex_);
        return expiredAt_;
    }

private:
    SystemChannelTime real_;
    std::mutex mutex_;
    bool released_ = false;
    std::vector<std::pair<Thread*, std::function<void()>>> held_;
    std::optional<std::chrono::steady_clock::time_point> expiredAt_;
};

class ChannelLeavePauseTest : public FakeTransportChannel {
protected:
    // Another joined channel on the same engine thread with its own handler and transports.
    RefPtr<OrvoChannelImpl> joinAnother(const char* id, FakeRoomTransport& transports,
                                        RoomEventRecorder& recorder, IChannelTime* otherTime) {
        RefPtr<OrvoChannelImpl> other = RefPtr<OrvoChannelImpl>::adopt(OrvoChannelImpl::create(id));
        other->initChannel(contextFor(transports, false, otherTime));
        other->setChannelOwner(&owner);
        other->registerEventHandler(&recorder);
        joinToAck(other.get(), transports);
        transports.ack("joinRoom", "[0, {}]");
        drain();
        EXPECT_EQ(other->joinStep(), 2);
        return other;
    }

    void leaveForGood(OrvoChannelImpl* other) {
        other->destroy(false);
        drain();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        other->registerEventHandler(nullptr);
    }

    RoomEventRecorder otherHandler;
    FakeRoomTransport otherTransport;
};

} // namespace

TEST_F(ChannelLeavePauseTest, WhileOneChannelLeavesTheOtherIsServedAndTheTearDownWaitsItsPause) {
    // Real time for the leaving channel: its pause is a real delayed task, which the test holds
    // until it has seen the other channel served.
    HeldRealChannelTime heldTime;
    FakeRoomTransport leavingTransport;
    RoomEventRecorder leavingHandler;
    const RefPtr<OrvoChannelImpl> leaving =
        joinAnother("room3", leavingTransport, leavingHandler, &heldTime);
    const RefPtr<OrvoChannelImpl> other = joinAnother("room2", otherTransport, otherHandler, &time);

    leaving->leaveChannel();
    drain();
    const auto leaveRoomSent = leavingTransport.timeOf("send leaveRoom");
    ASSERT_TRUE(leaveRoomSent);

    // A call on the other channel that waits for the engine thread is answered while the
    // leaving channel pauses ...
    const size_t heard = otherHandler.events().size();
    std::atomic<int> answer{-2};
    std::thread asking(
        [&] { answer.store(other->joinChannelEx("tok", nullptr, "u1", false, false, false)); });
    const bool answered = waitUntil([&] { return answer.load() != -2; }, 10s);
    EXPECT_TRUE(answered) << "the call waited for the other channel's pause";
    if (!answered)
        heldTime.release();  // so that the call can end
    asking.join();
    if (!answered)
        return;
    EXPECT_EQ(answer.load(), 17);
    // ... and its callbacks keep arriving.
    otherTransport.notify("participantJoined", R"([{"id":"u9"}])");
    EXPECT_TRUE(otherHandler.waitForEvents(heard + 2, 10s));  // the error, then the user
    EXPECT_FALSE(leavingTransport.timeOf("close room3"));
    EXPECT_EQ(leavingHandler.count("onLeaveChannel"), 0u);

    // The tear-down starts once the 1000 ms after "leaveRoom" have passed.
    heldTime.release();
    ASSERT_TRUE(leavingHandler.waitFor("onLeaveChannel", 1, 10s));
    drain();  // the rest of the tail
    const auto closed = leavingTransport.timeOf("close room3");
    ASSERT_TRUE(closed);
    const auto expired = heldTime.expiredAt();
    ASSERT_TRUE(expired);
    EXPECT_GE(*closed, *expired);
    // The engine thread's delays count whole milliseconds: up to one of them may fall short.
    const auto pausedMs =
        std::chrono::duration_cast<std::chrono::microseconds>(*expired - *leaveRoomSent).count() /
        1000.0;
    EXPECT_GE(pausedMs, OrvoChannelImpl::kLeavePauseMs - 1.0);
    EXPECT_EQ(leaving->joinStep(), 0);

    leaving->registerEventHandler(nullptr);
    leaveForGood(other.get());
}

TEST_F(ChannelLeavePauseTest, CallsDuringThePauseRunAfterTheTailInTheOrderTheyWereMade) {
    joinToAck();
    transport.ack("joinRoom", "[0, {}]");
    drain();
    const size_t heard = handler.events().size();
    channel->leaveChannel();
    drain();
    EXPECT_TRUE(channel->leavePausing());

    // A call from the engine thread, then two from here, then one that waits for its answer.
    engineThread.Invoke([this] { channel->onError(5, "first"); });
    channel->onError(5, "second");
    JoinChannelOptions options;
    channel->joinChannel("tok", nullptr, "u1", &options);
    std::atomic<int> joinedAgain{-2};
    std::thread waiting([&] {
        joinedAgain.store(channel->joinChannelEx("tok", nullptr, "u1", false, false, false));
    });
    // The waiting join is queued once it reached the engine thread.
    ASSERT_TRUE(waitUntil([this] {
        return engineThread.Invoke([this] { return channel->pausedBodyCount(); }) == 4;
    }));
    drain();
    EXPECT_EQ(handler.events().size(), heard);  // nothing ran yet
    EXPECT_EQ(joinedAgain.load(), -2);
    EXPECT_THAT(transport.closed(), ElementsAre());

    time.advance(OrvoChannelImpl::kLeavePauseMs);
    waiting.join();
    drain();
    EXPECT_FALSE(channel->leavePausing());
    // The tail (session closed, the leave reported), then the calls in their order: the join
    // starts, the waiting one finds it running.
    EXPECT_THAT(transport.closed(), ElementsAre("room1"));
    std::vector<std::string> after;
    for (size_t i = heard; i < handler.texts().size(); ++i)
        after.push_back(handler.texts()[i]);
    EXPECT_THAT(after, ElementsAre("onLeaveChannel", "onError 5 first", "onError 5 second",
                                   std::string("onError 17 ") + kAlreadyJoinedMessage));
    EXPECT_EQ(joinedAgain.load(), 17);
    EXPECT_EQ(transport.apiCalls().size(), 2u);
    EXPECT_EQ(channel->joinStep(), 1);
}

TEST_F(ChannelLeavePauseTest, WhenIdleRunsAtOnceOrRightAfterTheTailAndItsQueue) {
    std::vector<std::string> order;
    engineThread.Invoke([&] { channel->whenIdle([&] { order.push_back("idle at once"); }); });
    EXPECT_THAT(order, ElementsAre("idle at once"));

    joinToAck();
    engineThread.Invoke([&] {
        channel->leaveChannel();
        channel->whenIdle([&] { order.push_back("idle after the tail"); });
        channel->onError(5, "queued");
    });
    drain();
    EXPECT_EQ(order.size(), 1u);
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    EXPECT_THAT(order, ElementsAre("idle at once", "idle after the tail"));
    EXPECT_EQ(handler.texts().back(), "onError 5 queued");
    EXPECT_THAT(transport.closed(), ElementsAre("room1"));
}

namespace {

// Leaves the room from the callback whose text is `trigger`; writes down the stream, message,
// push-address, list-end and leave callbacks as texts.
class LeavingHandler : public RoomEventRecorder {
public:
    void onUserPublished(const char* uid, int mediaType, const char* connectionId) override {
        RoomEventRecorder::onUserPublished(uid, mediaType, connectionId);
        record(std::string("stream ") + connectionId);
        leaveOn(std::string("stream ") + connectionId);
    }
    void onPubMsg(const char* id, const char*, const char*, const char*, const char*,
                  const char*, const char*, unsigned, const char*, bool, int64_t) override {
        record(std::string("message ") + id);
        leaveOn(std::string("message ") + id);
    }
    void onAddPublishStreamUrl(const char* url) override {
        record(std::string("url ") + url);
        leaveOn(std::string("url ") + url);
    }
    void onMsgListEnd() override { record("onMsgListEnd"); }
    void onLeaveChannel(const RtcStats*) override { record("onLeaveChannel"); }

    void leaveOn(const std::string& heard) {
        if (heard == trigger)
            channel->leaveChannel();
    }
    void record(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        heard.push_back(text);
    }
    std::vector<std::string> heardSoFar() {
        std::lock_guard<std::mutex> lock(mutex);
        return heard;
    }
    std::string trigger;
    OrvoChannelImpl* channel = nullptr;
    std::mutex mutex;
    std::vector<std::string> heard;
};

} // namespace

// The application leaves from inside a callback of the join answer's replay: the rest of the
// answer belongs to no room, so it neither reaches the application nor subscribes anything.
TEST_F(ChannelLeavePauseTest, ALeaveFromAReplayedCallbackEndsTheReplayThere) {
    constexpr char kAck[] =
        R"([0,{"roominfo":{"streams":[{"id":"s2","extensionId":"u2:video:cam","user":"u2"},)"
        R"({"id":"s3","extensionId":"u3:video:cam","user":"u3"}]},)"
        R"("msglist":[{"id":"m1","name":"n","seq":1},{"id":"m2","name":"n","seq":2}],)"
        R"("cdnliveinfos":{"liveTranscoding":{},"pushAddrs":{"rtmp://a.test/1":1,)"
        R"("rtmp://b.test/2":1}}}])";
    const struct {
        const char* trigger;
        bool cdnLivePusher;              // joined as a CDN pusher: the push addresses are replayed
        std::vector<std::string> heard;  // what the application hears, up to the leave's end
        size_t subscribes;               // "subscribe" messages sent
    } cases[] = {
        {"stream u2:video:cam", false, {"stream u2:video:cam", "onLeaveChannel"}, 1},
        {"message m1", false,
         {"stream u2:video:cam", "stream u3:video:cam", "message m1", "onLeaveChannel"}, 2},
        {"url rtmp://a.test/1", true,
         {"stream u2:video:cam", "stream u3:video:cam", "message m1", "message m2",
          "onMsgListEnd", "url rtmp://a.test/1", "onLeaveChannel"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        LeavingHandler leaving;
        leaving.trigger = c.trigger;
        leaving.channel = channel;
        channel->joinChannelEx("tok", nullptr, "u1", c.cdnLivePusher, false, false);
        transport.answerApi(twoLines());
        drain();
        transport.connected();
        drain();
        engineHandler.set(&leaving);
        channel->initChannel(contextFor(transport, true, &time));
        const size_t sentBefore = transport.sentEvents().size();
        transport.ack("joinRoom", kAck);
        drain();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        EXPECT_EQ(leaving.heardSoFar(), c.heard);
        const std::vector<std::string> sent = transport.sentEvents();
        std::vector<std::string> after(sent.begin() + sentBefore, sent.end());
        EXPECT_EQ(std::count(after.begin(), after.end(), "subscribe"),
                  static_cast<std::ptrdiff_t>(c.subscribes));
        EXPECT_EQ(after.back(), "leaveRoom");
        EXPECT_EQ(channel->joinStep(), 0);
        engineHandler.set(&handler);
        channel->initChannel(contextFor(transport, true, &time));
        drain();
    }
}

// The same for a stored-message list the server sends while the channel is in the room.
TEST_F(ChannelLeavePauseTest, ALeaveFromALiveMessageListEndsTheListThere) {
    LeavingHandler leaving;
    leaving.trigger = "message m1";
    leaving.channel = channel;
    joinToAck();
    transport.ack("joinRoom", "[0, {}]");
    drain();
    engineHandler.set(&leaving);
    channel->initChannel(contextFor(transport, true, &time));
    transport.notify("msgList", R"([[{"id":"m1","name":"n","seq":1},{"id":"m2","name":"n","seq":2}]])");
    drain();
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    EXPECT_THAT(leaving.heardSoFar(), ElementsAre("message m1", "onLeaveChannel"));
    engineHandler.set(&handler);
    channel->initChannel(contextFor(transport, true, &time));
    drain();
}
