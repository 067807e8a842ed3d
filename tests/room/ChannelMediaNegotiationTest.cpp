#include "common/StringUtils.h"
#include "room/ChannelStates.h"
#include "tests/room/StreamChannelFixture.h"

#include <gmock/gmock.h>

#include <map>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr char kRemoteVideo[] = "u2:video:cam0";

// A joined multi-stream channel that published cam0 (acknowledged as stream "sv", its microphone
// as "sa") and subscribed another member's camera (stream "s1"); the test plays the signalling
// server and the media server, and raises the media engine's events through the channel's
// entry points.
class ChannelMediaNegotiationTest : public StreamChannelFixture {
protected:
    void SetUp() override {
        StreamChannelFixture::SetUp();
        publishCam0Defaults();
    }

    void publishCamera(bool acknowledge = true) {
        ASSERT_EQ(channel->publish("cam0"), 0);
        drain();
        if (acknowledge)
            acknowledgePublications();
    }

    void acknowledgePublications() {
        transport.ackTagged("publish", kOwnVideo, R"([0,"sv"])");
        transport.ackTagged("publish", kOwnAudio, R"([0,"sa"])");
        drain();
    }

    // Another member's camera, with these recorded attributes, subscribed and acknowledged.
    void subscribeRemoteCamera(const std::string& attributes = "{}") {
        notify("onAddStream", R"({"id":"s1","user":"u2","extensionId":"u2:video:cam0",)"
                              R"("attributes":)" + attributes + "}");
        transport.ackTagged("subscribe", "s1", "[0,true]");
        drain();
    }

    // Joined, with the camera of the member "u1:x" (muted by its publisher) subscribed as
    // stream "s9"; gives its connection id.
    std::string joinWithTheMemberU1x() {
        join(true);
        notify("onAddStream", R"({"id":"s9","user":"u1:x","extensionId":"u1:x:video:cam0",)"
                              R"("attributes":{"mute_video":true}})");
        transport.ackTagged("subscribe", "s9", "[0,true]");
        drain();
        return "u1:x:video:cam0";
    }

    void mediaServer(const std::string& body) { notify("signaling_message_mediaserver", body); }

    void ready(const std::string& streamId, bool publisher) {
        mediaServer(R"({"streamId":")" + streamId + R"(","ispublisher":)" +
                    (publisher ? "true" : "false") + R"(,"mess":{"type":"ready"}})");
    }

    int retryState(const std::string& connectionId) {
        int state = -1;
        onEngine([&] {
            if (const ConnectionRetryState* entry = channel->retryTable().find(connectionId))
                state = entry->state();
        });
        return state;
    }

    std::vector<std::string> sentSince(size_t first) const {
        const std::vector<std::string> events = transport.sentEvents();
        return {events.begin() + static_cast<std::ptrdiff_t>(first), events.end()};
    }
};

// A channel whose remote-media operations only write down what they were asked, and whose
// users' remote video stream types the test sets.
class RemoteMediaRecordingChannel : public OrvoChannelImpl {
public:
    RemoteMediaRecordingChannel() : OrvoChannelImpl("room1") {}

    int32_t remoteVideoStreamTypeFor(const std::string& uid) const override {
        auto it = streamTypes.find(uid);
        return it == streamTypes.end() ? 0 : it->second;
    }
    int sendVideoLayerSwitch(const std::string& streamId, int streamType) override {
        asked.push_back("layer " + streamId + " " + std::to_string(streamType));
        return 0;
    }
    int muteRemoteAudioStream(const char* uid, bool mute) override {
        asked.push_back(std::string("mute audio ") + uid + " " + (mute ? "1" : "0"));
        return 0;
    }
    int muteRemoteVideoStream(const char* uid, bool mute) override {
        asked.push_back(std::string("mute video ") + uid + " " + (mute ? "1" : "0"));
        return 0;
    }
    void onRemoteVideoStateChanged(const std::string& uid, const std::string& type,
                                   const std::string& connectionId, int state,
                                   int reason) override {
        asked.push_back("video state " + uid + " " + type + " " + connectionId + " " +
                        std::to_string(state) + " " + std::to_string(reason));
    }
    void onRemoteAudioStateChanged(const std::string& connectionId, const std::string& uid,
                                   int state, int reason, int extra) override {
        asked.push_back("audio state " + connectionId + " " + uid + " " + std::to_string(state) +
                        " " + std::to_string(reason) + " " + std::to_string(extra));
    }

    // Engine thread.
    std::map<std::string, int32_t> streamTypes;
    std::vector<std::string> asked;
};

class ChannelRemoteReadyTest : public ChannelMediaNegotiationTest {
protected:
    OrvoChannelImpl* makeChannel() override { return recording = new RemoteMediaRecordingChannel; }

    std::vector<std::string> asked() {
        std::vector<std::string> copy;
        onEngine([&] { copy = recording->asked; });
        return copy;
    }

    RemoteMediaRecordingChannel* recording = nullptr;
};

} // namespace

TEST_F(ChannelRemoteReadyTest, ReadyAppliesTheMuteAllSettingsTheUsersLayerAndThePublishersMute) {
    JoinChannelOptions heldBack = quietOptions();
    heldBack.autoSubscribeAudio = false;
    heldBack.autoSubscribeVideo = false;
    join(true, "[0,{}]", heldBack);
    const std::string muted = R"({"mute_video":true,"mute_audio":true})";
    notify("onAddStream", R"({"id":"s1","user":"u2","extensionId":"u2:video:cam0",)"
                          R"("attributes":)" + muted + "}");
    notify("onAddStream", R"({"id":"s2","user":"u2","extensionId":"u2:audio:audio",)"
                          R"("attributes":{}})");
    notify("onAddStream", R"({"id":"s3","user":"u3","extensionId":"u3:video:cam0",)"
                          R"("attributes":{}})");
    notify("onAddStream", R"({"id":"s4","user":"u3","extensionId":"u3:screen:display0",)"
                          R"("attributes":{}})");
    // The types as the channel chooses them per user: u2 the low stream, u3 the high one.
    onEngine([&] { recording->streamTypes = {{"u2", 1}, {"u3", 0}}; });

    for (const char* stream : {"s1", "s2", "s3", "s4"})
        ready(stream, false);
    EXPECT_THAT(asked(), ElementsAre("mute audio u2 1", "mute video u2 1", "layer s1 1",
                                     "video state u2 video u2:video:cam0 0 5",
                                     "audio state u2:video:cam0 u2 0 5 0",
                                     // an audio connection has no quality layer
                                     "mute audio u2 1", "mute video u2 1",
                                     "mute audio u3 1", "mute video u3 1"));
}

// "u1:x" is another member although its connection ids begin with the local "u1:": its ready
// gets the remote settings, and its failure is a subscription's.
TEST_F(ChannelRemoteReadyTest, AMemberWhoseIdBeginsWithTheLocalIdIsRemoteWhenReadyAndWhenFailed) {
    const std::string remote = joinWithTheMemberU1x();
    ready("s9", false);
    EXPECT_THAT(asked(), ElementsAre("video state u1:x video u1:x:video:cam0 0 5"));
    EXPECT_THAT(argsOf("updateStreamAttributes"), IsEmpty());

    channel->onConnectionStatusChanged(remote, kMediaConnectionFailed);
    drain();
    EXPECT_THAT(argsOf("unsubscribe"), ElementsAre(R"(["s9", {"reason":3}])"));
    EXPECT_THAT(argsOf("unpublish"), IsEmpty());
}

TEST_F(ChannelMediaNegotiationTest, OffersGoOutMaskedAndALocalOneWithTheBandwidthOfItsSource) {
    join(true);
    publishCamera();
    subscribeRemoteCamera();
    const std::string local =
        "v=0\r\nm=video 9 RTP 96\r\nc=IN IP4 192.168.1.10\r\n"
        "a=candidate:1 1 udp 1 192.168.1.10 5000 typ host\r\na=candidate:3 1 udp 1 fe80::1 5000\r\n";
    channel->onOfferGenerated(local, kOwnVideo, 0);
    drain();
    // The stand-in's camera is 640 x 360 at 15: 384 kbps, after the video's c= line.
    EXPECT_EQ(argsOf("signaling_message").back(),
              R"([{"msg":{"sdp":"v=0\r\nm=video 9 RTP 96\r\nc=IN IP4 0.0.0.0\r\nb=AS:384\r\n)"
              R"(a=candidate:1 1 udp 1 0.0.0.0 5000 typ host\r\na=candidate:3 1 udp 1 fe80::1 )"
              R"(5000\r\n","type":"offer"},"streamId":"sv"}, ""])");
    EXPECT_EQ(calls("getSourceVideoFormat").back(), "getSourceVideoFormat(cam0,video)");

    // A subscription keeps its bandwidth line and is only masked.
    channel->onOfferGenerated("m=video 9 RTP 96\r\nc=IN IP4 10.0.0.5\r\nb=AS:2000\r\n",
                              kRemoteVideo, 1);
    drain();
    EXPECT_EQ(argsOf("signaling_message").back(),
              R"([{"msg":{"sdp":"m=video 9 RTP 96\r\nc=IN IP4 0.0.0.0\r\nb=AS:2000\r\n",)"
              R"("type":"offer"},"streamId":"s1"}, ""])");
    // So does the receiving connection of an own stream: the bandwidth of the source is the
    // sending connection's.
    const size_t formatQueries = calls("getSourceVideoFormat").size();
    channel->onOfferGenerated("m=video 9 RTP 96\r\nb=AS:2000\r\n", kOwnVideo, 1);
    drain();
    EXPECT_EQ(argsOf("signaling_message").back(),
              R"([{"msg":{"sdp":"m=video 9 RTP 96\r\nb=AS:2000\r\n","type":"offer"},)"
              R"("streamId":"sv"}, ""])");
    EXPECT_EQ(calls("getSourceVideoFormat").size(), formatQueries);
}

TEST_F(ChannelMediaNegotiationTest, WithOneStreamTheCameraBandwidthIsAskedOfTheDefaultSource) {
    join(false);
    // No stream carries the connection yet: the offer still goes out, without a stream id.
    channel->onOfferGenerated("m=video 9 RTP 96\r\n", kOwnVideo, 0);
    drain();
    EXPECT_EQ(calls("getSourceVideoFormat").back(), "getSourceVideoFormat(,video)");
    EXPECT_EQ(argsOf("signaling_message").back(),
              R"([{"msg":{"sdp":"m=video 9 RTP 96\r\nb=AS:384\r\n","type":"offer"},)"
              R"("streamId":""}, ""])");
}

TEST_F(ChannelMediaNegotiationTest, CandidatesCarryTheirLineAfterAEqualsAndTheIndexAsText) {
    join(true);
    publishCamera();
    channel->onIceCandidate("candidate:1 1 udp 2122260223 192.168.1.10 50000 typ host", "0", 0,
                            kOwnVideo, 0);
    channel->onIceCandidate("candidate:2 1 udp 2122260223 2001:db8::7 50000 typ host", "1", 1,
                            kOwnAudio, 0);
    // Without a stream the server could not place it: dropped.
    channel->onIceCandidate("candidate:1 1 udp 1 10.0.0.1 1 typ host", "0", 0, "u1:video:cam9", 0);
    drain();
    EXPECT_THAT(
        argsOf("signaling_message"),
        ElementsAre(R"([{"msg":{"candidate":{"candidate":"a=candidate:1 1 udp 2122260223 0.0.0.0 )"
                    R"(50000 typ host","sdpMLineIndex":"0","sdpMid":"0"},"type":"candidate"},)"
                    R"("streamId":"sv"}, ""])",
                    R"([{"msg":{"candidate":{"candidate":"a=candidate:2 1 udp 2122260223 )"
                    R"(2001:db8::7 50000 typ host","sdpMLineIndex":"1","sdpMid":"1"},)"
                    R"("type":"candidate"},"streamId":"sa"}, ""])"));
}

TEST_F(ChannelMediaNegotiationTest, AnswersReachTheMediaEngineWithThePublisherFlag) {
    join(true);
    publishCamera();
    subscribeRemoteCamera();
    const struct {
        const char* body;
        const char* answer;  // the setRemoteAnswer call, or null for none
    } rows[] = {
        {R"({"streamId":"sv","ispublisher":true,"mess":{"type":"answer","sdp":"v=0 a"}})",
         "setRemoteAnswer(room1,u1:video:cam0,v=0 a,1)"},
        {R"({"streamId":"s1","mess":{"type":"answer","sdp":"v=0 b"}})",
         "setRemoteAnswer(room1,u2:video:cam0,v=0 b,0)"},
        {R"({"peerId":"s1","ispublisher":false,"mess":{"type":"answer","sdp":"v=0 c"}})",
         "setRemoteAnswer(room1,u2:video:cam0,v=0 c,0)"},
        {R"({"streamId":"sv","peerId":"s1","ispublisher":true,"mess":{"type":"answer","sdp":"d"}})",
         "setRemoteAnswer(room1,u1:video:cam0,d,1)"},
        {R"({"streamId":"s1","mess":{"type":"answer"}})", "setRemoteAnswer(room1,u2:video:cam0,,0)"},
        {R"({"streamId":"s9","mess":{"type":"answer","sdp":"v=0"}})", nullptr},
        {R"({"streamId":"s1"})", nullptr},
        {R"({"streamId":"s1","mess":{"sdp":"v=0"}})", nullptr},
        {R"({"streamId":"s1","mess":{"type":"bye","sdp":"v=0"}})", nullptr},
        {R"("not an object")", nullptr},
    };
    for (const auto& row : rows) {
        const size_t before = calls("setRemoteAnswer").size();
        mediaServer(row.body);
        const std::vector<std::string> answers = calls("setRemoteAnswer");
        if (row.answer) {
            ASSERT_EQ(answers.size(), before + 1) << row.body;
            EXPECT_EQ(answers.back(), row.answer) << row.body;
        } else {
            EXPECT_EQ(answers.size(), before) << row.body;
        }
    }
}

TEST_F(ChannelMediaNegotiationTest, ReadyAnnouncesAMuteSetBeforeThePublicationWasAcknowledged) {
    join(true);
    publishCamera(false);
    EXPECT_EQ(channel->muteLocalVideoStream(true, "cam0"), 0);
    drain();
    acknowledgePublications();
    // Recorded, but there was no stream id to announce it with.
    EXPECT_THAT(argsOf("updateStreamAttributes"), IsEmpty());
    // The media engine's own "completed" is not the moment: the media server's "ready" is.
    channel->onIceStatusChanged(kOwnVideo, kIceConnectionCompleted);
    drain();
    EXPECT_THAT(argsOf("updateStreamAttributes"), IsEmpty());

    ready("sv", true);
    EXPECT_EQ(retryState(kOwnVideo), kStreamReady);
    EXPECT_THAT(argsOf("updateStreamAttributes"),
                ElementsAre(R"([{"attrs":{"mute_video":true},"id":"sv"}])",
                            R"([{"attrs":{"mute_audio":false},"id":"sv"}])"));
    // The camera stays muted on its new connection.
    EXPECT_EQ(calls("muteLocalVideoStream").back(), "muteLocalVideoStream(1,u1:video:cam0,cam0)");
}

TEST_F(ChannelMediaNegotiationTest, ARemotePublishersMuteDoesNotMuteTheLocalCamera) {
    join(true);
    subscribeRemoteCamera(R"({"mute_video":true,"mute_audio":true})");
    const size_t mutes = calls("muteLocalVideoStream").size();
    ready("s1", false);
    EXPECT_EQ(retryState(kRemoteVideo), kStreamReady);
    EXPECT_EQ(calls("muteLocalVideoStream").size(), mutes);
    EXPECT_THAT(argsOf("updateStreamAttributes"), IsEmpty());
}

TEST_F(ChannelMediaNegotiationTest, AFailedConnectionIsWithdrawnOnceAndRetriedAfterTheBackOff) {
    join(true);
    publishCamera();
    subscribeRemoteCamera();
    // Failed before it was ever ready: left to the retry table's timeout.
    channel->onConnectionStatusChanged(kRemoteVideo, kMediaConnectionFailed);
    drain();
    EXPECT_THAT(argsOf("unsubscribe"), IsEmpty());

    ready("s1", false);
    for (int status = kMediaConnectionNew; status < kMediaConnectionFailed; ++status)
        channel->onConnectionStatusChanged(kRemoteVideo, status);
    channel->onConnectionStatusChanged(kRemoteVideo, kMediaConnectionFailed);
    channel->onConnectionStatusChanged(kRemoteVideo, kMediaConnectionFailed);
    drain();
    EXPECT_THAT(argsOf("unsubscribe"), ElementsAre(R"(["s1", {"reason":3}])"));
    EXPECT_EQ(retryState(kRemoteVideo), kStreamError);
    const size_t subscribes = argsOf("subscribe").size();
    time.tick(TimerTag::kRetry);
    drain();
    EXPECT_EQ(argsOf("subscribe").size(), subscribes + 1);

    // A local publication is withdrawn with its stream id and published again.
    ready("sv", true);
    channel->onConnectionStatusChanged(kOwnVideo, kMediaConnectionFailed);
    drain();
    EXPECT_THAT(argsOf("unpublish"), ElementsAre(R"(["sv", {"reason":3}])"));
    const size_t publishes = argsOf("publish").size();
    time.tick(TimerTag::kRetry);
    drain();
    EXPECT_EQ(argsOf("publish").size(), publishes + 1);
}

TEST_F(ChannelMediaNegotiationTest, OnlyALocalConnectionIsPublishedAgainOnRenegotiation) {
    join(true);
    publishCamera();
    subscribeRemoteCamera();
    size_t first = transport.sentEvents().size();
    channel->OnRenegotiationNeeded(kRemoteVideo);
    channel->OnRenegotiationNeeded("u1:video:cam9");  // nothing recorded
    drain();
    EXPECT_THAT(sentSince(first), IsEmpty());

    channel->OnRenegotiationNeeded(kOwnVideo);
    drain();
    EXPECT_THAT(sentSince(first), ElementsAre("unpublish", "unpublish", "publish", "publish"));
    EXPECT_THAT(argsOf("unpublish"),
                ElementsAre(R"(["sv", {"reason":0}])", R"(["sa", {"reason":0}])"));
}

// A user id may hold ':'. Another member "u1:x" is not the local user "u1", although its
// connection ids begin with "u1:": their owner is the one the server's record names.
TEST_F(ChannelMediaNegotiationTest, AMemberWhoseIdBeginsWithTheLocalIdAndAColonIsAnotherUser) {
    const std::string remote = joinWithTheMemberU1x();

    // Its publisher's mute is no reason to mute the local camera.
    const size_t mutes = calls("muteLocalVideoStream").size();
    ready("s9", false);
    EXPECT_EQ(retryState(remote), kStreamReady);
    EXPECT_EQ(calls("muteLocalVideoStream").size(), mutes);

    // Its connection is not the local user's to publish again.
    size_t first = transport.sentEvents().size();
    channel->OnRenegotiationNeeded(remote);
    drain();
    EXPECT_THAT(sentSince(first), IsEmpty());

    // A timeout subscribes it again.
    media().journal().clear();
    first = transport.sentEvents().size();
    onEngine([&] { channel->innerStreamState_i(remote, kStreamError, 7); });
    drain();
    EXPECT_THAT(sentSince(first), ElementsAre("unsubscribe", "subscribe"));
    EXPECT_THAT(calls("closeConnection"), ElementsAre("closeConnection(u1:x:video:cam0)"));
    EXPECT_THAT(calls("closePublishConnection"), IsEmpty());
}

// A connection that no camera source names (the screen, the microphone of its own stream) is
// published again as itself: publishing its source would put the camera, or a camera named
// after it, on the air.
TEST_F(ChannelMediaNegotiationTest, AConnectionWithoutACameraSourceIsPublishedAgainAsItself) {
    const struct {
        bool multiStream;
        const char* connection;
        const char* streamId;
        const char* type;
    } rows[] = {
        {false, "u1:screen:screen", "ss", "screen"},
        {true, "u1:screen:screen", "ss", "screen"},
        {true, kOwnAudio, "sa", "audio"},
    };
    for (const auto& row : rows) {
        join(row.multiStream);
        if (row.type == std::string("screen")) {
            const ScreenCaptureParameters any;
            ASSERT_EQ(channel->startScreenCaptureByDisplayId(1, &any), 0);
            drain();
        } else {
            publishCamera(false);
        }
        transport.ackTagged("publish", row.connection,
                            std::string(R"([0,")") + row.streamId + R"("])");
        drain();
        const size_t first = transport.sent().size();
        media().journal().clear();
        channel->OnRenegotiationNeeded(row.connection);
        drain();
        const std::vector<FakeRoomTransport::SentMessage> sent = transport.sent();
        ASSERT_EQ(sent.size(), first + 2) << row.connection;
        EXPECT_EQ(sent[first].message.event, "unpublish") << row.connection;
        EXPECT_EQ(sent[first].message.args,
                  std::string(R"([")") + row.streamId + R"(", {"reason":0}])");
        EXPECT_EQ(sent[first + 1].message.event, "publish") << row.connection;
        EXPECT_EQ(sent[first + 1].message.userText, row.connection);
        EXPECT_THAT(sent[first + 1].message.args,
                    HasSubstr(std::string(R"("type":")") + row.type + R"(")"));
        EXPECT_THAT(calls("closePublishConnection"),
                    ElementsAre(std::string("closePublishConnection(") + row.connection + ")"));
        EXPECT_TRUE(channel->isTrackedPublication(row.connection)) << row.connection;
        leaveRoom();
    }
    // The own library file is the server's stream, received like another member's.
    join(true);
    ASSERT_EQ(channel->playAVFileFromLibrary("http://lib/a.mp4", "{}"), 0);
    const std::string file = "u1:media:" + hashString("http://lib/a.mp4");
    transport.ackTagged("publish", file, R"([0,"sm"])");
    drain();
    const size_t first = transport.sent().size();
    channel->OnRenegotiationNeeded(file);
    drain();
    EXPECT_EQ(transport.sent().size(), first);
}

TEST_F(ChannelMediaNegotiationTest, AnEncoderChangeAnnouncesTheSizeAndTheBandwidthCap) {
    join(true);
    publishCamera();
    VideoEncoderConfiguration config;
    config.width = 1280;
    config.height = 720;
    config.fps = 30;
    for (const char* source : {"cam0", ""}) {
        EXPECT_EQ(channel->setVideoEncoderConfiguration(&config, source), 0);
        drain();
    }
    const std::string size = R"([{"attrs":{"videofps":30,"videoheight":720,"videowidth":1280},)"
                             R"("id":"sv"}])";
    EXPECT_THAT(argsOf("updateStreamAttributes"), ElementsAre(size, size));
    // The cap follows the format the media engine reports for the source.
    const std::string cap =
        R"([{"msg":{"config":{"maxVideoBW":384},"type":"updatestream"},"streamId":"sv"}])";
    EXPECT_THAT(argsOf("signaling_message"), ElementsAre(cap, cap));

    EXPECT_EQ(channel->setVideoEncoderConfiguration(&config, "cam9"), 0);
    EXPECT_EQ(channel->setVideoEncoderConfiguration(nullptr, "cam0"), -1);
    drain();
    EXPECT_EQ(argsOf("updateStreamAttributes").size(), 2u);
}

TEST_F(ChannelMediaNegotiationTest, LocalMutesNeedAJoinedChannel) {
    EXPECT_EQ(channel->muteLocalVideoStream(true, "cam0"), -1);
    drain();
    EXPECT_THAT(handler.texts(), ElementsAre("onError 113 "));
    // While joining the audio mute is dropped without a word. The join publishes the camera.
    channel->enableMultiStream(true);
    mediaEngine->enableMultiStream(true);
    joinToAck();
    EXPECT_EQ(channel->muteLocalAudioStream(true), 0);
    drain();
    transport.ack("joinRoom", "[0,{}]");
    drain();
    acknowledgePublications();
    EXPECT_THAT(argsOf("updateStreamAttributes"), IsEmpty());
    EXPECT_EQ(channel->muteLocalAudioStream(true), 0);
    drain();
    EXPECT_THAT(argsOf("updateStreamAttributes"),
                ElementsAre(R"([{"attrs":{"mute_audio":true},"id":"sa"}])"));
    EXPECT_EQ(handler.count("onError 113 "), 1);
}
