#include "common/StringUtils.h"
#include "tests/room/StreamChannelFixture.h"
#include "tests/support/LogLineRecorder.h"
#include "tests/support/WaitUntil.h"

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {
namespace {

using ::testing::HasSubstr;

// The playback and window callbacks the application hears, as texts, with the thread of each
// and, for the channel form, the channel.
class PlaybackEventLog : public IOrvoEngineEventHandler, public IOrvoChannelEventHandler {
public:
    struct Heard {
        std::string text;
        std::thread::id thread;
        IOrvoChannel* channel;
    };

    void onMovieStateChanged(const char* movie, int state, int reason) override {
        add(nullptr, "movieState " + std::string(movie) + " " + std::to_string(state) + " " +
                         std::to_string(reason));
    }
    void onMovieProgress(const char* movie, int v1, int v2, int v3, int v4) override {
        add(nullptr, progress(movie, v1, v2, v3, v4));
    }
    void OnSharedWindowClosed(WindowId windowId) override {
        add(nullptr, "windowClosed " + std::to_string(windowId));
    }
    void onStreamMessage(const char* peer, const char* data, int length) override {
        add(nullptr, message(peer, data, length));
    }
    void onMovieStateChanged(IOrvoChannel* channel, const char* movie, int state,
                             int reason) override {
        add(channel, "movieState " + std::string(movie) + " " + std::to_string(state) + " " +
                         std::to_string(reason));
    }
    void onMovieProgress(IOrvoChannel* channel, const char* movie, int v1, int v2, int v3,
                         int v4) override {
        add(channel, progress(movie, v1, v2, v3, v4));
    }
    void OnSharedWindowClosed(IOrvoChannel* channel, WindowId windowId) override {
        add(channel, "windowClosed " + std::to_string(windowId));
    }
    void onStreamMessage(IOrvoChannel* channel, const char* peer, const char* data,
                         int length) override {
        add(channel, message(peer, data, length));
    }

    std::vector<Heard> heard() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        heard_.clear();
    }
    // Runs during each stream-message callback.
    std::function<void()> duringMessage;

private:
    static std::string progress(const char* movie, int v1, int v2, int v3, int v4) {
        return "movieProgress " + std::string(movie) + " " + std::to_string(v1) + " " +
               std::to_string(v2) + " " + std::to_string(v3) + " " + std::to_string(v4);
    }
    std::string message(const char* peer, const char* data, int length) {
        if (duringMessage)
            duringMessage();
        // A null pointer would fail the row: the application may always read it.
        return "streamMessage " + std::string(peer) + " [" +
               (data ? std::string(data, static_cast<size_t>(length)) : "(null)") + "] " +
               std::to_string(length);
    }
    void add(IOrvoChannel* channel, std::string text) {
        std::lock_guard<std::mutex> lock(mutex_);
        heard_.push_back(Heard{std::move(text), std::this_thread::get_id(), channel});
    }

    mutable std::mutex mutex_;
    std::vector<Heard> heard_;
};

StreamMessageBytes bytesOf(const std::string& text) {
    return std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end());
}

// The default channel (room1, the engine handler) and a second channel (room2, its own
// handler), both over the stand-in media engine.
class PlaybackEventsTest : public StreamChannelFixture {
protected:
    void SetUp() override {
        StreamChannelFixture::SetUp();
        engineHandler.set(&events);
        ChannelContext withMedia = contextFor(transport, true, &time);
        withMedia.mediaHold = &mediaHold;
        channel->initChannel(withMedia);
        other = OrvoChannelImpl::create("room2");
        ChannelContext otherContext = contextFor(otherTransport, false, &time);
        otherContext.mediaHold = &mediaHold;
        other->initChannel(otherContext);
        other->setChannelOwner(&owner);
        other->registerEventHandler(&events);
        drain();
        engineThreadId = engineThread.Invoke([] { return std::this_thread::get_id(); });
    }

    void TearDown() override {
        other->destroy(true);
        drain();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        StreamChannelFixture::TearDown();
    }

    PlaybackEventLog events;
    FakeRoomTransport otherTransport;
    OrvoChannelImpl* other = nullptr;
    std::thread::id engineThreadId;
};

} // namespace

// Every event of the table reaches the application on the engine thread: the default
// channel's through the engine handler, another channel's through its own handler with the
// channel first. The entries are called from another thread (as the engine would not, but
// may), except the stream message, which the engine hands over on its own thread.
TEST_F(PlaybackEventsTest, EachEventReachesItsHandlerOnTheEngineThread) {
    const struct {
        const char* name;
        std::function<void(OrvoChannelImpl&)> raise;
        bool onEngineThread;
        std::string heard;
    } rows[] = {
        {"state (the key is dropped)",
         [](OrvoChannelImpl& c) { c.onMovieStateChanged("k1", "/m.mp4", 2, 7); }, false,
         "movieState /m.mp4 2 7"},
        {"progress (four values unchanged)",
         [](OrvoChannelImpl& c) { c.onMovieProgress("k1", 1500, 0, -3000, 1); }, false,
         "movieProgress k1 1500 0 -3000 1"},
        {"shared window", [](OrvoChannelImpl& c) { c.OnSharedWindowClosed(77); }, false,
         "windowClosed 77"},
        {"stream message (the second text and the value are dropped)",
         [](OrvoChannelImpl& c) { c.onStreamMessage("u2", "ignored", 9, bytesOf("hello")); },
         true, "streamMessage u2 [hello] 5"},
        {"stream message with a zero byte",
         [](OrvoChannelImpl& c) {
             c.onStreamMessage("u2", "", 0, bytesOf(std::string("a\0b", 3)));
         },
         true, std::string("streamMessage u2 [a\0b] 3", 24)},
        {"empty stream message",
         [](OrvoChannelImpl& c) { c.onStreamMessage("u2", "", 0, bytesOf("")); }, true,
         "streamMessage u2 [] 0"},
        {"stream message without a buffer",
         [](OrvoChannelImpl& c) { c.onStreamMessage("u2", "", 0, nullptr); }, true,
         "streamMessage u2 [] 0"},
    };
    for (OrvoChannelImpl* target : {channel, other}) {
        const bool isDefault = target == channel;
        for (const auto& row : rows) {
            events.clear();
            if (row.onEngineThread)
                onEngine([&] { row.raise(*target); });
            else
                row.raise(*target);
            drain();
            const std::vector<PlaybackEventLog::Heard> heard = events.heard();
            ASSERT_EQ(heard.size(), 1u) << row.name;
            EXPECT_EQ(heard[0].text, row.heard) << row.name;
            EXPECT_EQ(heard[0].thread, engineThreadId) << row.name;
            EXPECT_EQ(heard[0].channel, isDefault ? nullptr : static_cast<IOrvoChannel*>(other))
                << row.name;
        }
    }
}

// The message's bytes stay readable during the callback and are let go once it returned.
TEST_F(PlaybackEventsTest, TheStreamMessageBufferIsReleasedAfterTheCallback) {
    StreamMessageBytes bytes = bytesOf("payload");
    std::weak_ptr<const std::vector<uint8_t>> watch = bytes;
    bool aliveDuring = false;
    events.duringMessage = [&] { aliveDuring = !watch.expired(); };
    onEngine([&] { channel->onStreamMessage("u2", "", 0, std::move(bytes)); });
    EXPECT_TRUE(aliveDuring);
    EXPECT_TRUE(watch.expired());
}

// The media engine asks for a movie's stream: "publish" of a "file" stream under the
// connection the media engine names, with the key as source id and the stream information;
// asked to withdraw it, the channel removes the event's connection and sends "unpublish".
TEST_F(PlaybackEventsTest, MoviePublishAndWithdrawal) {
    join(false);
    onEngine([&] { channel->onMoviePublish("whatever:file:x", "k9", true, R"({"title":"t"})"); });
    drain();
    ASSERT_EQ(argsOf("publish").size(), 1u);
    const std::string body = argsOf("publish")[0];
    EXPECT_THAT(body, HasSubstr(R"("extensionId":"u1:file:k9")"));
    EXPECT_THAT(body, HasSubstr(R"("type":"file")"));
    EXPECT_THAT(body, HasSubstr(R"("sourceid":"k9")"));
    EXPECT_THAT(body, HasSubstr(R"("title":"t")"));
    EXPECT_EQ(calls("makeMediaFileConnectionId"),
              std::vector<std::string>{"makeMediaFileConnectionId(room1,u1,k9)"});
    transport.ackTagged("publish", "u1:file:k9", R"([0,"s3"])");
    drain();
    ASSERT_TRUE(channel->isTrackedPublication("u1:file:k9"));

    LogLineRecorder logs;
    channel->onMoviePublish("u1:file:k9", "k9", false, "");
    drain();
    EXPECT_EQ(argsOf("unpublish"), std::vector<std::string>{R"(["s3", {"reason":0}])"});
    EXPECT_FALSE(channel->isTrackedPublication("u1:file:k9"));
    // Removed (state 4) before the command.
    std::vector<std::string> order;
    for (const LogLineRecorder::Line& line : logs.lines()) {
        if (line.text.find("innerStreamState. connectionID=u1:file:k9") != std::string::npos)
            order.push_back("removed");
        if (line.text.find("sendUnPublishCMD(), connId: u1:file:k9") != std::string::npos)
            order.push_back("unpublish");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"removed", "unpublish"}));
    EXPECT_TRUE(events.heard().empty());
}

// A movie's publication and an offer the media engine raises during a leave's pause (from its
// own thread or on the engine thread) or after the leave find the channel out of the room:
// nothing is sent and no publication is recorded in the emptied tables.
TEST_F(PlaybackEventsTest, MediaEngineEventsDuringTheLeavesPauseOrAfterItAreDropped) {
    enum class Moment { kPauseOtherThread, kPauseEngineThread, kAfterLeave };
    const struct {
        const char* name;
        Moment moment;
    } rows[] = {
        {"during the pause, from another thread", Moment::kPauseOtherThread},
        {"during the pause, on the engine thread", Moment::kPauseEngineThread},
        {"after the leave", Moment::kAfterLeave},
    };
    const auto raise = [&] {
        channel->onMoviePublish("u1:file:k9", "k9", true, R"({"title":"t"})");
        channel->onOfferGenerated("m=video 9 RTP 96\r\n", "u1:audio:audio", 0);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        join(false);
        ASSERT_EQ(channel->publish("cam0"), 0);
        transport.ackTagged("publish", "u1:audio:audio", R"([0,"s1"])");
        drain();
        const size_t published = argsOf("publish").size();
        const size_t negotiated = argsOf("signaling_message").size();
        leaveIntoThePause();
        ASSERT_TRUE(channel->leavePausing());
        if (row.moment == Moment::kPauseOtherThread) {
            raise();
            ASSERT_TRUE(waitUntil([&] {
                return engineThread.Invoke([&] { return channel->pausedBodyCount(); }) == 2;
            }));
        } else if (row.moment == Moment::kPauseEngineThread) {
            onEngine(raise);
            ASSERT_EQ(engineThread.Invoke([&] { return channel->pausedBodyCount(); }), 2u);
        }
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        ASSERT_FALSE(channel->leavePausing());
        if (row.moment == Moment::kAfterLeave) {
            raise();
            drain();
        }
        EXPECT_EQ(argsOf("publish").size(), published);
        EXPECT_EQ(argsOf("signaling_message").size(), negotiated);
        EXPECT_FALSE(channel->isTrackedPublication("u1:file:k9"));
        EXPECT_TRUE(calls("makeMediaFileConnectionId").empty());
    }
}

// A finished movie's connection is closed and the movie stopped; the application hears
// nothing and no "unpublish" goes out (the media engine's publish-off does that).
TEST_F(PlaybackEventsTest, AFinishedMovieIsClosedAndStoppedSilently) {
    join(false);
    const std::string published = hashString("/pub.mp4");
    const std::string local = hashString("/local.mp4");
    ASSERT_EQ(channel->startPlayMovie("/pub.mp4", false, false, false, ""), 0);
    ASSERT_EQ(channel->startPlayMovie("/local.mp4", true, false, false, ""), 0);
    media().journal().clear();
    channel->onMovieFinish(published);
    drain();
    EXPECT_EQ(calls("closeConnection"),
              std::vector<std::string>{"closeConnection(u1:file:" + published + ")"});
    EXPECT_EQ(media().journal().methods().back(), "stopPlayMediaFile");

    media().journal().clear();
    channel->onMovieFinish(local);
    drain();
    EXPECT_EQ(media().journal().methods(),
              (std::vector<std::string>{"getMediaFileConnectionId", "stopPlayMediaFile"}));
    EXPECT_TRUE(argsOf("unpublish").empty());
    EXPECT_TRUE(events.heard().empty());
}

} // namespace orvo::test
