#include "platform/avcore/MediaEngineExports.h"
#include "platform/avcore/MediaEngineScript.h"
#include "room/engine/MediaEngineHold.h"
#include "tests/room/ChannelFixture.h"
#include "tests/support/LogLineRecorder.h"

#include <gmock/gmock.h>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;

namespace {

constexpr char kRemoteCamera[] = "u2:video:cam0";
constexpr char kOwnCamera[] = "u1:video:cam0";
// The thread name the stand-in journals: the first 15 bytes of "OrvoEngineImplThread".
constexpr char kEngineThreadName[] = "OrvoEngineImplT";

MediaEngineScript& media() {
    return MediaEngineScript::instance();
}

// A joined channel over the stand-in media engine, its retry timer ticked by hand.
class ChannelRetryTest : public ChannelFixture {
protected:
    void startJoined(const std::string& loopback, bool autoPublish = false,
                     const std::string& joinAck = "[0,{}]") {
        media().reset();
        mediaEngine = createMediaEngine("", "");
        ASSERT_NE(mediaEngine, nullptr);
        mediaHold.set(mediaEngine);
        start(loopback);
        ChannelContext withMedia = context(true);
        withMedia.mediaHold = &mediaHold;
        channel->initChannel(withMedia);
        lineA->withholdAcks("joinRoom", false);
        lineA->setAckArgs("joinRoom", joinAck);
        api->script(kGetConfigPath, {okAnswer(getConfigBody({lineJson(loopback_, lineA->port())}))});
        JoinChannelOptions options;
        options.autoPublishAudio = autoPublish;
        options.autoPublishVideo = autoPublish;
        channel->joinChannel("tok", nullptr, "u1", &options);
        ASSERT_TRUE(handler.waitFor("onJoinChannelSuccess room1 u1"));
        drain();
        ASSERT_TRUE(time.isRunning(TimerTag::kRetry));
    }

    void TearDown() override {
        // Hooks may point at the channel: none may run while it goes.
        media().reset();
        ChannelFixture::TearDown();
        if (mediaEngine)
            destroyMediaEngine();
    }

    bool report(const std::string& connectionId, int state, int reason) {
        bool accepted = false;
        onEngine([&] { accepted = channel->innerStreamState_i(connectionId, state, reason); });
        return accepted;
    }

    void tickRetry() {
        time.tick(TimerTag::kRetry);
        drain();
    }

    // Ticks until the stand-in hears `method` once more; the ticks it took, or -1 after limit.
    int ticksUntil(const std::string& method, int limit = 40) {
        const int before = media().journal().count(method);
        for (int tick = 1; tick <= limit; ++tick) {
            tickRetry();
            if (media().journal().count(method) != before)
                return tick;
        }
        return -1;
    }

    // The journal entries of the connection operations, as "method(arguments)".
    std::vector<std::string> connectionCalls() {
        std::vector<std::string> calls;
        for (const JournalEntry& entry : media().journal().entries()) {
            if (entry.method != "closeConnection" && entry.method != "closePublishConnection")
                continue;
            EXPECT_EQ(entry.threadName, kEngineThreadName) << entry.method;
            calls.push_back(entry.method + "(" + entry.arguments + ")");
        }
        return calls;
    }

    // Every call the channel made, as "method(arguments)", each checked to come from the
    // engine thread.
    static std::vector<std::string> channelCalls() {
        std::vector<std::string> calls;
        for (const JournalEntry& entry : media().journal().entries()) {
            if (entry.method == "createMediaEngine")
                continue;
            EXPECT_EQ(entry.threadName, kEngineThreadName) << entry.method;
            calls.push_back(entry.method + "(" + entry.arguments + ")");
        }
        return calls;
    }

    IMediaEngine* mediaEngine = nullptr;
    MediaEngineHold mediaHold;  // the channel's way to mediaEngine
};

} // namespace

TEST_F(ChannelRetryTest, TryingTimesOutAfterFifteenTicksAndFailuresBackOffOneTwoFourEightEight) {
    startJoined("127.0.0.241");
    EXPECT_TRUE(report(kRemoteCamera, 1, 0));
    EXPECT_EQ(ticksUntil("closeConnection"), 15);
    EXPECT_EQ(ticksUntil("closeConnection"), 15);

    for (int wait : {1, 2, 4, 8, 8}) {
        ASSERT_TRUE(report(kRemoteCamera, 3, 2));
        EXPECT_EQ(ticksUntil("closeConnection"), wait);
    }
    // Once "Ready", the next failure waits one tick again.
    EXPECT_TRUE(report(kRemoteCamera, 2, 0));
    EXPECT_TRUE(report(kRemoteCamera, 3, 1));
    EXPECT_EQ(ticksUntil("closeConnection"), 1);

    EXPECT_EQ(connectionCalls(),
              std::vector<std::string>(8, "closeConnection(" + std::string(kRemoteCamera) + ")"));
}

TEST_F(ChannelRetryTest, ReportsByStateAndReasonReachTheTableAndTheMediaEngine) {
    startJoined("127.0.0.242");
    // What the media engine sees after each report: a close at once, and the ticks until the
    // next one (-1: none).
    const struct {
        const char* name;
        int from;  // state reported first
        int state;
        int reason;
        bool accepted;
        bool closedAtOnce;
        int ticksToNextClose;
    } rows[] = {
        {"media failure ignored while trying: the timeout runs on", 1, 3, 3, false, false, 15},
        {"media failure counts once ready: one tick of back-off", 2, 3, 3, true, false, 1},
        {"timeout while trying retries at once", 1, 3, 7, true, true, 15},
        {"timeout while ready retries at once", 2, 3, 7, true, true, 15},
        {"removed: never again", 1, 4, 0, true, false, -1},
    };
    for (const auto& row : rows) {
        report(kRemoteCamera, 4, 0);
        report(kRemoteCamera, row.from, 0);
        media().journal().clear();
        EXPECT_EQ(report(kRemoteCamera, row.state, row.reason), row.accepted) << row.name;
        EXPECT_EQ(connectionCalls().size(), row.closedAtOnce ? 1u : 0u) << row.name;
        EXPECT_EQ(ticksUntil("closeConnection", 20), row.ticksToNextClose) << row.name;
    }

    // A report from another thread is posted and reaches the table the same way.
    report(kRemoteCamera, 4, 0);
    channel->innerStreamState(kRemoteCamera, 1, 0);
    drain();
    media().journal().clear();
    channel->innerStreamState(kRemoteCamera, 3, 7);
    drain();
    EXPECT_THAT(connectionCalls(), ElementsAre("closeConnection(u2:video:cam0)"));
}

TEST_F(ChannelRetryTest, RetryClosesTheSubscriptionOrThePublicationByWhoseConnectionItIs) {
    startJoined("127.0.0.243");
    // Another user's stream and a library file played into the room are subscriptions; the
    // own camera is a publication.
    for (const char* id : {kOwnCamera, "u1:media:file1", kRemoteCamera})
        report(id, 1, 0);
    media().journal().clear();
    for (const char* id : {kOwnCamera, "u1:media:file1", kRemoteCamera})
        report(id, 3, 7);
    EXPECT_THAT(connectionCalls(), ElementsAre("closePublishConnection(u1:video:cam0)",
                                               "closeConnection(u1:media:file1)",
                                               "closeConnection(u2:video:cam0)"));

    // The timeout walk goes in connection id order.
    media().journal().clear();
    for (int tick = 0; tick < 15; ++tick)
        tickRetry();
    EXPECT_THAT(connectionCalls(), ElementsAre("closeConnection(u1:media:file1)",
                                               "closePublishConnection(u1:video:cam0)",
                                               "closeConnection(u2:video:cam0)"));
}

// The media engine may report from inside the call the retry makes: here it withdraws the
// stream being retried and one the walk has not reached yet, or makes the channel leave.
TEST_F(ChannelRetryTest, MediaEngineReportingSynchronouslyDuringTheWalkIsSafe) {
    startJoined("127.0.0.244");
    for (const char* id : {"u2:audio:a", "u2:video:b", "u3:video:c"})
        report(id, 1, 0);
    media().onCall("closeConnection", [this] {
        channel->innerStreamState("u2:audio:a", 4, 0);
        channel->innerStreamState("u3:video:c", 4, 0);
    });
    for (int tick = 0; tick < 15; ++tick)
        tickRetry();
    EXPECT_THAT(connectionCalls(), ElementsAre("closeConnection(u2:audio:a)",
                                               "closeConnection(u2:video:b)"));
    onEngine([&] {
        EXPECT_EQ(channel->retryTable().size(), 1u);
        EXPECT_NE(channel->retryTable().find("u2:video:b"), nullptr);
    });

    for (const char* id : {"u2:audio:a", "u3:video:c"})
        report(id, 1, 0);
    media().journal().clear();
    media().onCall("closeConnection", [this] { channel->leaveChannel(); });
    for (int tick = 0; tick < 15; ++tick)
        time.tick(TimerTag::kRetry);
    drain();
    // The first retry left the room: the table is empty and no other entry was ticked.
    EXPECT_EQ(connectionCalls().size(), 1u);
    onEngine([&] { EXPECT_EQ(channel->retryTable().size(), 0u); });
    EXPECT_FALSE(time.isRunning(TimerTag::kRetry));

    // An immediate retry runs within the report itself; the entry may go from inside it.
    report(kRemoteCamera, 1, 0);
    media().journal().clear();
    media().onCall("closeConnection", [this] { channel->innerStreamState(kRemoteCamera, 4, 0); });
    EXPECT_TRUE(report(kRemoteCamera, 3, 7));
    EXPECT_EQ(connectionCalls().size(), 1u);
    onEngine([&] { EXPECT_EQ(channel->retryTable().size(), 0u); });
}

TEST_F(ChannelRetryTest, JoinAndLeaveMakeTheirMediaEngineCallsWithTheirArguments) {
    startJoined("127.0.0.245", true, R"([0,{"userlist":[{"id":"u2"}]}])");
    // The camera and microphone are enabled, then published as one stream.
    const std::vector<std::string> published = {
        "isSourceInUse(video,)",
        "getDefaultVideoSourceId()",
        "videoConnectionIdForPublish(room1,u1,camera0)",
        "audioConnectionIdForPublish(room1,u1,camera0)",
        "isLocalAudioMuted()",
        "isLocalVideoMuted(camera0)",
        "getSourceVideoFormat(camera0,video)"};
    std::vector<std::string> onFirstJoin = {"enableLocalAudio(1)", "enableLocalVideo(1,,0)"};
    onFirstJoin.insert(onFirstJoin.end(), published.begin(), published.end());
    EXPECT_EQ(channelCalls(), onFirstJoin);

    // The room is dropped after the server was told: the remote user, its view, the channel,
    // each step marked in the debug log.
    media().journal().clear();
    LogLineRecorder log;
    channel->leaveChannel();
    drain();
    EXPECT_THAT(channelCalls(), ElementsAre("removeRemoteUser(u2)",
                                            "setupRemoteVideoWithUserID(u2,0,0)",
                                            "leaveChannel(room1)"));
    const std::vector<LogLineRecorder::Line> marks = log.linesWith("footprint...");
    ASSERT_EQ(marks.size(), 5u);
    for (const LogLineRecorder::Line& mark : marks)
        EXPECT_EQ(mark.level, kSdkLogDebug);

    // One kind auto-published: the other is muted, and both are published. None: no call at
    // all.
    const struct {
        bool audio;
        bool video;
        std::vector<std::string> onJoin;
    } rows[] = {
        {true, false, {"enableLocalAudio(1)", "muteLocalVideoStream(1,,)"}},
        {false, true, {"muteLocalAudioStream(1)", "enableLocalVideo(1,,0)"}},
        {false, false, {}},
    };
    size_t joins = 1;
    for (const auto& row : rows) {
        channel->leaveChannel();
        drain();
        media().journal().clear();
        JoinChannelOptions options;
        options.autoPublishAudio = row.audio;
        options.autoPublishVideo = row.video;
        channel->joinChannel("tok", nullptr, "u1", &options);
        ASSERT_TRUE(handler.waitFor("onJoinChannelSuccess room1 u1", ++joins));
        drain();
        std::vector<std::string> expected = row.onJoin;
        if (!expected.empty())
            expected.insert(expected.end(), published.begin(), published.end());
        EXPECT_EQ(channelCalls(), expected) << row.audio << row.video;
    }
}
