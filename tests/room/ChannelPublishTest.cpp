#include "tests/room/StreamChannelFixture.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <thread>

#include <gmock/gmock.h>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;

namespace {

constexpr char kCameraAttributes[] =
    R"("attributes":{"mute_audio":false,"mute_video":false,"sourceid":"cam0","type":"video",)"
    R"("videofps":15,"videoheight":360,"videowidth":640})";
constexpr char kCommonKeys[] = R"("data":false,)";

using ChannelPublishTest = StreamChannelFixture;

} // namespace

TEST_F(ChannelPublishTest, PublishBodiesByTypeModeSourceInfoTargetAndFormat) {
    const struct {
        const char* name;
        bool multiStream;
        const char* streamInfo;  // set for cam0 first, when not null
        bool formatFails;
        // what is published: a camera through publish, or a connection of another type
        const char* type;
        const char* connectionId;
        const char* sourceId;
        const char* toId;
        std::vector<std::string> bodies;
    } rows[] = {
        {"single stream: one stream carries camera and microphone", false, nullptr, false,
         nullptr, nullptr, "cam0", "",
         {std::string("[{") + kCameraAttributes + R"(,"audio":true,)" + kCommonKeys +
          R"("extensionId":"u1:audio:audio","minVideoBW":0,"norecord":false,"state":"ms",)"
          R"("superversion":1,"vcodec":2,"video":true}, ""])"}},
        {"multi-stream: the camera, then the microphone of its own", true, nullptr, false,
         nullptr, nullptr, "cam0", "",
         {std::string("[{") + kCameraAttributes + R"(,"audio":false,)" + kCommonKeys +
              R"("extensionId":"u1:video:cam0","minVideoBW":0,"norecord":false,"state":"ms",)"
              R"("superversion":1,"vcodec":2,"video":true}, ""])",
          R"([{"attributes":{"mute_audio":false,"mute_video":false,"sourceid":"audio",)"
          R"("type":"audio"},"audio":true,"data":false,"extensionId":"u1:audio:audio",)"
          R"("minVideoBW":0,"norecord":false,"state":"ms","superversion":1,"vcodec":2,)"
          R"("video":false}, ""])"}},
        {"stream info goes under StreamInfo; a target under toID", false, R"({"role":"teacher"})",
         false, nullptr, nullptr, "cam0", R"(["u7"])",
         {R"([{"attributes":{"StreamInfo":{"role":"teacher"},"mute_audio":false,)"
          R"("mute_video":false,"sourceid":"cam0","type":"video","videofps":15,)"
          R"("videoheight":360,"videowidth":640},"audio":true,"data":false,)"
          R"("extensionId":"u1:audio:audio","minVideoBW":0,"norecord":false,"state":"ms",)"
          R"("superversion":1,"toID":["u7"],"vcodec":2,"video":true}, ""])"}},
        {"stream info that is no JSON is left out; a failed format gives 320x240 at 10", false,
         "not json", true, nullptr, nullptr, "cam0", "",
         {R"([{"attributes":{"mute_audio":false,"mute_video":false,"sourceid":"cam0",)"
          R"("type":"video","videofps":10,"videoheight":240,"videowidth":320},"audio":true,)"
          R"("data":false,"extensionId":"u1:audio:audio","minVideoBW":0,"norecord":false,)"
          R"("state":"ms","superversion":1,"vcodec":2,"video":true}, ""])"}},
        {"a library mp3: its info is the base of the attributes, the source the second "
         "argument",
         false, nullptr, false, "media", "u1:media:77", "a/song.mp3", "",
         {R"([{"attributes":{"sourceid":"a/song.mp3","title":"t","type":"media",)"
          R"("videofps":15,"videoheight":360,"videowidth":640},"audio":true,"data":false,)"
          R"("extensionId":"u1:media:77","minVideoBW":0,"norecord":false,"state":"url",)"
          R"("superversion":1,"vcodec":2,"video":false}, "a/song.mp3"])"}},
        {"a screen", false, nullptr, false, "screen", "u1:screen:screen", "screen", "",
         {R"([{"attributes":{"sourceid":"screen","type":"screen","videofps":15,)"
          R"("videoheight":360,"videowidth":640},"audio":true,"data":false,)"
          R"("extensionId":"u1:screen:screen","minVideoBW":0,"norecord":false,"screen":true,)"
          R"("state":"ms","superversion":1,"vcodec":2}, ""])"}},
        {"a movie file: info as base and as StreamInfo, with the mute flags", false, nullptr,
         false, "file", "u1:file:m1", "m1", "",
         {R"([{"attributes":{"StreamInfo":{"title":"t"},"mute_audio":false,"mute_video":false,)"
          R"("sourceid":"m1","title":"t","type":"file","videofps":15,"videoheight":360,)"
          R"("videowidth":640},"audio":true,"data":false,"extensionId":"u1:file:m1",)"
          R"("minVideoBW":0,"norecord":false,"state":"ms","superversion":1,"vcodec":2}, ""])"}},
        {"the network test's stream", false, nullptr, false, "fake", "u1:fake:f", "f", "",
         {R"([{"attributes":{"sourceid":"f","type":"fake","videofps":15,"videoheight":360,)"
          R"("videowidth":640},"audio":true,"data":false,"duration":60,)"
          R"("extensionId":"u1:fake:f","kbps":200,"minVideoBW":0,"norecord":false,)"
          R"("state":"fake","superversion":1,"vcodec":2}, ""])"}},
    };
    for (const auto& row : rows) {
        joinedIn(row.multiStream);
        // No target or recorded body of an earlier row carries over.
        onEngine([&] {
            for (const char* id : {"u1:audio:audio", "u1:video:cam0"}) {
                channel->innerStreamState_i(id, 4, 0);
                channel->sendUnPublishCMD(true, id, 0, true);
            }
        });
        media().setResult("getSourceVideoFormat", row.formatFails ? -1 : 0);
        channel->setPublishStreamInfo(row.streamInfo, "cam0");
        const size_t before = argsOf("publish").size();
        if (!row.type) {
            int result = -2;
            onEngine([&] { result = channel->publish_i(row.sourceId, row.toId); });
            EXPECT_EQ(result, 0) << row.name;
        } else {
            onEngine([&] {
                channel->sendPublishCMD(true, row.connectionId, row.type, row.sourceId,
                                        R"({"title":"t"})");
            });
        }
        const std::vector<std::string> all = argsOf("publish");
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                  row.bodies)
            << row.name;
    }
}

TEST_F(ChannelPublishTest, PublishRefusesWhenNotJoinedAndReturnsTheCameraInUse) {
    EXPECT_EQ(channel->publish("cam0"), -1);
    drain();
    EXPECT_EQ(handler.count("onError 113 "), 1u);

    join(true);
    media().setResult("isSourceInUse", 1);
    EXPECT_EQ(channel->publish("cam0"), LocalPublisher::kSourceInUse);
    EXPECT_TRUE(argsOf("publish").empty());

    // A second publish of the same camera, whose answer is still to come, sends nothing again.
    media().setResult("isSourceInUse", 0);
    EXPECT_EQ(channel->publish("cam0"), 0);
    EXPECT_EQ(channel->publish("cam0"), 0);
    EXPECT_THAT(publishTags(), ElementsAre("u1:video:cam0", "u1:audio:audio"));
}

// The server swaps a connection published again for a new stream, which the room sees go and
// come: a source published (or whose answer is awaited) is not sent again, its stream stays,
// nothing is withdrawn and the application hears nothing. A source the server refused with a
// code nothing retries is published again.
TEST_F(ChannelPublishTest, ASourcePublishedAgainWhileLiveKeepsItsStream) {
    const struct {
        const char* name;
        bool multiStream;
        bool answeredFirst;  // the first publication's answer comes before the second publish
        const char* answer;  // of the camera's connection
        std::vector<std::string> tags;
    } rows[] = {
        {"one stream, answer awaited", false, false, R"([0,"s1"])", {"u1:audio:audio"}},
        {"one stream, published", false, true, R"([0,"s1"])", {"u1:audio:audio"}},
        {"multi-stream, answers awaited", true, false, R"([0,"s1"])",
         {"u1:video:cam0", "u1:audio:audio"}},
        {"multi-stream, published", true, true, R"([0,"s1"])",
         {"u1:video:cam0", "u1:audio:audio"}},
        {"one stream, refused for now", false, true, R"([6,null])",
         {"u1:audio:audio", "u1:audio:audio"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        joinedIn(row.multiStream);
        onEngine([&] {
            for (const char* id : {"u1:audio:audio", "u1:video:cam0"}) {
                channel->innerStreamState_i(id, 4, 0);
                channel->sendUnPublishCMD(true, id, 0, true);
            }
        });
        const size_t from = transport.sent().size();
        const size_t unpublishedBefore = argsOf("unpublish").size();
        media().journal().clear();
        const std::string camera = row.multiStream ? "u1:video:cam0" : "u1:audio:audio";
        const auto answer = [&] {
            transport.ackTagged("publish", camera, row.answer);
            if (row.multiStream)
                transport.ackTagged("publish", "u1:audio:audio", R"([0,"s2"])");
            drain();
        };
        ASSERT_EQ(channel->publish("cam0"), 0);
        if (row.answeredFirst)
            answer();
        handler.clear();
        EXPECT_EQ(channel->publish("cam0"), 0);
        if (!row.answeredFirst)
            answer();
        EXPECT_EQ(publishTags(from), row.tags);
        EXPECT_EQ(argsOf("unpublish").size(), unpublishedBefore);
        if (row.tags.size() == (row.multiStream ? 2u : 1u)) {
            EXPECT_THAT(handler.texts(), ::testing::IsEmpty());
            EXPECT_EQ(calls("generateOffer").size(), row.multiStream ? 2u : 1u);
        }
    }
}

// In multi-stream mode the microphone's own stream comes with a camera's publish once, while
// the room has it. One the room no longer has, refused for now or left behind by a move into
// another room, is published again with the next publish of a camera, as a camera is.
TEST_F(ChannelPublishTest, AMicrophoneStreamTheRoomNoLongerHasIsPublishedAgainWithACamera) {
    const struct {
        const char* name;
        bool move;
        const char* microphoneAnswer;
        std::vector<std::string> tags;
    } rows[] = {
        {"refused for now", false, R"([6,null])", {"u1:audio:audio"}},
        {"left behind by a move", true, R"([0,"s2"])", {"u1:video:cam0", "u1:audio:audio"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        join(true);
        ASSERT_EQ(channel->publish("cam0"), 0);
        drain();
        transport.ackTagged("publish", "u1:video:cam0", R"([0,"s1"])");
        transport.ackTagged("publish", "u1:audio:audio", row.microphoneAnswer);
        drain();
        if (row.move) {
            ASSERT_NO_FATAL_FAILURE(moveInto("room2"));
        }
        const size_t from = transport.sent().size();
        EXPECT_EQ(channel->publish("cam0"), 0);
        drain();
        EXPECT_EQ(publishTags(from), row.tags);
        leaveRoom();
    }
}

TEST_F(ChannelPublishTest, UnpublishClosesVideoBeforeItsCommandAndTheMicrophoneAfter) {
    const struct {
        const char* name;
        bool multiStream;
        // each close with the number of "unpublish" sent before it, then the bodies sent
        std::vector<std::string> closes;
        std::vector<std::string> unpublished;
    } rows[] = {
        {"multi-stream: two streams", true,
         {"u1:video:cam0 after 0", "u1:audio:audio after 2"},
         {R"(["s1", {"reason":0}])", R"(["s2", {"reason":0}])"}},
        {"single stream: the video connection has no stream of its own", false,
         {"u1:video:cam0 after 0", "u1:audio:audio after 1"},
         {R"(["s2", {"reason":0}])"}},
    };
    bool joined = false;
    for (const auto& row : rows) {
        if (joined) {
            leaveRoom();
        }
        join(row.multiStream);
        joined = true;
        ASSERT_EQ(channel->publish("cam0"), 0);
        if (row.multiStream)
            transport.ackTagged("publish", "u1:video:cam0", R"([0,"s1"])");
        transport.ackTagged("publish", "u1:audio:audio", R"([0,"s2"])");
        drain();
        const size_t sentBefore = argsOf("unpublish").size();
        std::vector<std::string> closes;
        media().onCall("closeConnection", [&] {
            const std::vector<JournalEntry> entries = media().journal().entries();
            closes.push_back(entries.back().arguments + " after " +
                             std::to_string(argsOf("unpublish").size() - sentBefore));
        });
        EXPECT_EQ(channel->unpublish("cam0"), 0);
        drain();
        media().onCall("closeConnection", [] {});
        EXPECT_EQ(closes, row.closes) << row.name;
        const std::vector<std::string> all = argsOf("unpublish");
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(sentBefore), all.end()),
                  row.unpublished)
            << row.name;
        EXPECT_FALSE(channel->isTrackedPublication("u1:audio:audio")) << row.name;
    }
}

TEST_F(ChannelPublishTest, AcceptedPublishStartsTheSendingConnectionAndCodeEightEndsIt) {
    join(true);
    ASSERT_EQ(channel->publish("cam0"), 0);
    transport.ackTagged("publish", "u1:audio:audio", R"([0,"s2"])");
    drain();
    EXPECT_THAT(calls("generateOffer"), ElementsAre("generateOffer(room1,u1:audio:audio,0,0)"));
    onEngine([&] {
        ASSERT_NE(channel->retryTable().find("u1:audio:audio"), nullptr);
        EXPECT_EQ(channel->retryTable().find("u1:audio:audio")->state(), 1);
    });

    // The camera's stream is refused for good: reported, and the whole source withdrawn.
    transport.ackTagged("publish", "u1:video:cam0", R"([8,null,"no more streams"])");
    drain();
    EXPECT_THAT(handler.texts(), ::testing::IsSupersetOf({"onError 1 publish failed",
                                                          "onError 501 no more streams"}));
    EXPECT_FALSE(channel->isTrackedPublication("u1:audio:audio"));
    EXPECT_FALSE(channel->isTrackedPublication("u1:video:cam0"));
    EXPECT_THAT(argsOf("unpublish"), ElementsAre(R"(["s2", {"reason":0}])"));
    onEngine([&] { EXPECT_EQ(channel->retryTable().size(), 0u); });

    // A late acknowledgement of the withdrawn camera is dropped without a report.
    const size_t errors = handler.texts().size();
    transport.ackTagged("publish", "u1:video:cam0", R"([0,"s9"])");
    drain();
    EXPECT_EQ(handler.texts().size(), errors);
}

// A source withdrawn before its publication was acknowledged has no stream id to unpublish:
// when the acknowledgement names one, the server is told "unpublish" for it, so the room does
// not keep a stream the user withdrew. A refusal names none and sends nothing. The application
// hears of neither.
TEST_F(ChannelPublishTest, AStreamAssignedAfterItsSourceWasWithdrawnIsUnpublished) {
    const struct {
        const char* ack;
        std::vector<std::string> unpublished;
    } rows[] = {
        {R"([0,"s4"])", {R"(["s4", {"reason":0}])"}},
        {R"([0,""])", {}},
        {R"([4,"s4","busy"])", {}},
        {R"([0,null])", {}},
    };
    join(false);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ack);
        ASSERT_EQ(channel->publish("cam0"), 0);
        drain();
        const size_t sentBefore = argsOf("unpublish").size();
        EXPECT_EQ(channel->unpublish("cam0"), 0);
        drain();
        ASSERT_EQ(argsOf("unpublish").size(), sentBefore);  // no stream id yet
        handler.clear();
        transport.ackTagged("publish", "u1:audio:audio", row.ack);
        drain();
        const std::vector<std::string> all = argsOf("unpublish");
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(sentBefore), all.end()),
                  row.unpublished);
        EXPECT_THAT(handler.texts(), ::testing::IsEmpty());
        EXPECT_FALSE(channel->isTrackedPublication("u1:audio:audio"));
        EXPECT_TRUE(calls("generateOffer").empty());
    }
}

// With one stream the camera goes under the microphone's connection: a refusal for good
// withdraws the camera its publication named, so a rejoin does not publish it again.
TEST_F(ChannelPublishTest, OneStreamRefusedForGoodIsNotPublishedAgainByARejoin) {
    join(false);
    ASSERT_EQ(channel->publish("cam0"), 0);
    drain();
    transport.ackTagged("publish", "u1:audio:audio", R"([8,null,"no more streams"])");
    drain();
    EXPECT_EQ(handler.count("onError 501 no more streams"), 1u);
    EXPECT_FALSE(channel->isTrackedPublication("u1:audio:audio"));
    const size_t before = argsOf("publish").size();
    loseLine();
    rejoinWith("[0,{}]");
    ASSERT_TRUE(handler.waitFor("onRejoinChannelSuccess room1 u1"));
    EXPECT_EQ(argsOf("publish").size(), before);
}

// Published, withdrawn and published again before the first answer came: only the last
// publication's answer counts for the connection. The first answer's stream is unpublished
// without a report, so the server keeps no stream the user withdrew.
TEST_F(ChannelPublishTest, AnAnswerOfAPublicationPublishedAgainSinceIsWithdrawn) {
    join(false);
    ASSERT_EQ(channel->publish("cam0"), 0);
    drain();
    EXPECT_EQ(channel->unpublish("cam0"), 0);
    drain();
    ASSERT_EQ(channel->publish("cam0"), 0);
    drain();
    std::vector<SignalMessage> publishes;
    for (const FakeRoomTransport::SentMessage& sent : transport.sent()) {
        if (sent.message.event == "publish" && sent.message.userText == "u1:audio:audio")
            publishes.push_back(sent.message);
    }
    ASSERT_EQ(publishes.size(), 2u);
    ASSERT_THAT(argsOf("unpublish"), ::testing::IsEmpty());
    handler.clear();

    transport.ackSent(publishes[0], R"([0,"s1"])");
    drain();
    EXPECT_THAT(argsOf("unpublish"), ElementsAre(R"(["s1", {"reason":0}])"));
    EXPECT_TRUE(calls("generateOffer").empty());
    EXPECT_TRUE(channel->isTrackedPublication("u1:audio:audio"));

    transport.ackSent(publishes[1], R"([0,"s2"])");
    drain();
    EXPECT_THAT(calls("generateOffer"), ElementsAre("generateOffer(room1,u1:audio:audio,0,0)"));
    EXPECT_THAT(handler.texts(), ::testing::IsEmpty());
    EXPECT_EQ(channel->unpublish("cam0"), 0);
    drain();
    EXPECT_THAT(argsOf("unpublish"),
                ElementsAre(R"(["s1", {"reason":0}])", R"(["s2", {"reason":0}])"));
}

TEST_F(ChannelPublishTest, RefusalsByCodeAndTheServersDropOfAPublication) {
    join(false);
    const struct {
        const char* ack;
        std::vector<std::string> errors;
        int state;  // of the connection afterwards; -1: no entry
    } rows[] = {
        {R"([0,null])", {"onError 502 "}, 3},
        {R"([6,null])", {"onError 1 publish failed"}, -1},
        {R"([4,null,"busy"])", {"onError 1 publish failed"}, 3},
        // An answer that is not JSON names no stream either: failed, and retried.
        {R"([0,"s7")", {"onError 502 "}, 3},
    };
    for (const auto& row : rows) {
        onEngine([&] { channel->innerStreamState_i("u1:audio:audio", 4, 0); });
        ASSERT_EQ(channel->publish("cam0"), 0);
        handler.clear();
        transport.ackTagged("publish", "u1:audio:audio", row.ack);
        drain();
        EXPECT_EQ(handler.texts(), row.errors) << row.ack;
        onEngine([&] {
            const ConnectionRetryState* entry = channel->retryTable().find("u1:audio:audio");
            EXPECT_EQ(entry ? entry->state() : -1, row.state) << row.ack;
        });
    }

    // "publish_failed" with forceDisconnect: "unpublish" with reason 1, then a retry after one
    // tick publishes again, untracked.
    onEngine([&] { channel->innerStreamState_i("u1:audio:audio", 4, 0); });
    ASSERT_EQ(channel->publish("cam0"), 0);
    transport.ackTagged("publish", "u1:audio:audio", R"([0,"s5"])");
    drain();
    const size_t published = argsOf("publish").size();
    notify("publish_failed", R"({"streamId":"s5","forceDisconnect":true})");
    EXPECT_EQ(argsOf("unpublish").back(), R"(["s5", {"reason":1}])");
    time.tick(TimerTag::kRetry);
    drain();
    EXPECT_EQ(argsOf("publish").size(), published + 1);
    EXPECT_THAT(calls("closePublishConnection"),
                ::testing::Contains("closePublishConnection(u1:audio:audio)"));
}

TEST_F(ChannelPublishTest, ARejoinPublishesAgainWhatWasPublishedBeforeTheLoss) {
    join(true);
    ASSERT_EQ(channel->publish("cam0"), 0);
    transport.ackTagged("publish", "u1:video:cam0", R"([0,"s1"])");
    transport.ackTagged("publish", "u1:audio:audio", R"([0,"s2"])");
    drain();
    const size_t before = argsOf("publish").size();

    // The signalling session is lost; the next line is connected and the room joined again.
    loseLine();
    rejoinWith("[0,{}]");
    ASSERT_TRUE(handler.waitFor("onRejoinChannelSuccess room1 u1"));
    std::vector<std::string> tags;
    const std::vector<FakeRoomTransport::SentMessage> sent = transport.sent();
    size_t seen = 0;
    for (const FakeRoomTransport::SentMessage& message : sent)
        if (message.message.event == "publish" && ++seen > before)
            tags.push_back(message.message.userText);
    EXPECT_THAT(tags, ElementsAre("u1:video:cam0", "u1:audio:audio"));

    // What the application unpublished is not published again; a leave forgets everything.
    EXPECT_EQ(channel->unpublish("cam0"), 0);
    drain();
    leaveRoom();
    const size_t afterLeave = argsOf("publish").size();
    join(true);
    EXPECT_EQ(argsOf("publish").size(), afterLeave);
}

// A publish or subscribe made while the channel pauses in its leave would run after the tail,
// out of the room: it is refused as the channel out of the room refuses it, from the engine
// thread at once and from another thread once the tail ran. The media engine is asked for no
// publication and nothing is sent.
TEST_F(ChannelPublishTest, APublishOrSubscribeDuringTheLeavesPauseIsRefusedAsOutOfTheRoom) {
    join(true);
    notify("onAddStream", R"({"id":"s1","user":"u2","extensionId":"u2:video:cam0"})");
    const size_t sentBefore = leaveIntoThePause();
    ASSERT_TRUE(channel->leavePausing());

    onEngine([&] {
        EXPECT_EQ(channel->publish("cam0"), -1);
        EXPECT_EQ(channel->subscribe("u2:video:cam0"), -1);
    });
    std::atomic<int> published{-2};
    std::thread waiting([&] { published.store(channel->publish("cam1")); });
    ASSERT_TRUE(waitUntil(
        [&] { return engineThread.Invoke([&] { return channel->pausedBodyCount(); }) == 2; }));
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    waiting.join();
    drain();

    EXPECT_EQ(published.load(), -1);
    EXPECT_EQ(handler.count("onError 113 "), 2u);
    EXPECT_TRUE(calls("videoConnectionIdForPublish").empty());
    EXPECT_TRUE(calls("audioConnectionIdForPublish").empty());
    EXPECT_EQ(transport.sent().size(), sentBefore);
}

// An unpublish or a change of a publication's target made while the channel pauses in its
// leave is refused likewise. From the engine thread both answer at once; from another thread
// unpublish answers 0 and its body, queued behind the pause, only reports the refusal, while
// setPublishToID waits for its body. The media engine is asked for no connection and nothing
// is sent.
TEST_F(ChannelPublishTest, AnUnpublishOrRetargetDuringTheLeavesPauseIsRefusedAsOutOfTheRoom) {
    join(true);
    ASSERT_EQ(channel->publish("cam0"), 0);
    drain();
    const size_t sentBefore = leaveIntoThePause();
    ASSERT_TRUE(channel->leavePausing());

    onEngine([&] {
        EXPECT_EQ(channel->unpublish("cam0"), -1);
        EXPECT_EQ(channel->setPublishToID("cam0", R"(["u7"])"), 113);
    });
    // Only the two error reports wait behind the pause.
    EXPECT_EQ(engineThread.Invoke([&] { return channel->pausedBodyCount(); }), 2u);
    EXPECT_EQ(channel->unpublish("cam0"), 0);
    std::atomic<int> retargeted{-2};
    std::thread waiting([&] { retargeted.store(channel->setPublishToID("cam0", R"(["u7"])")); });
    ASSERT_TRUE(waitUntil(
        [&] { return engineThread.Invoke([&] { return channel->pausedBodyCount(); }) == 4; }));
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    waiting.join();
    drain();

    EXPECT_EQ(retargeted.load(), 113);
    EXPECT_EQ(handler.count("onError 113 "), 4u);
    EXPECT_TRUE(calls("videoConnectionIdOfSource").empty());
    EXPECT_TRUE(calls("audioConnectionIdOfUser").empty());
    EXPECT_TRUE(calls("closeConnection").empty());
    EXPECT_EQ(transport.sent().size(), sentBefore);
}

// The join callbacks need the engine's handler; the join's own work does not: a channel of the
// application's own whose engine handler is gone still publishes as its join options ask.
TEST_F(ChannelPublishTest, AnOwnChannelWithoutTheEngineHandlerStillPublishesWhenItJoins) {
    ChannelContext own = contextFor(transport, false, &time);
    own.mediaHold = &mediaHold;
    channel->initChannel(own);
    // The context is applied on the engine thread: cleared before it, the handler would return.
    drain();
    channel->registerEventHandler(&handler);
    drain();  // the context, with its engine handler, is applied on the engine thread
    channel->clearEngineHandler();
    join(false, "[0,{}]", JoinChannelOptions());
    EXPECT_EQ(channel->joinStep(), 2);
    EXPECT_EQ(argsOf("publish").size(), 1u);
    EXPECT_EQ(handler.count("onJoinChannelSuccess room1 u1"), 0u);
    channel->registerEventHandler(nullptr);
}
