#include "tests/room/StreamChannelFixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

// What a channel does when the media engine fails it: a text it asks for comes back null, a
// start is refused. Each row fails one operation of the stand-in and follows what the room and
// the application see.

namespace orvo::test {
namespace {

using ::testing::ElementsAreArray;

using MediaEngineFailureTest = StreamChannelFixture;

// A publication whose connection the media engine does not name is not sent: a "publish"
// without a connection would put a stream in the room that nothing can negotiate, withdraw or
// publish again.
TEST_F(MediaEngineFailureTest, APublicationWithoutAConnectionIdSendsNothing) {
    const ScreenCaptureParameters screen{};
    const struct {
        const char* name;
        bool multiStream;
        const char* failing;  // the media-engine method that answers null
        std::function<void()> publish;
        std::vector<std::string> tags;
    } rows[] = {
        {"one stream: no connection for the camera and microphone", false,
         "audioConnectionIdForPublish", [this] { channel->publish("cam0"); },
         {}},
        {"multi-stream: no camera connection, the microphone goes alone", true,
         "videoConnectionIdForPublish", [this] { channel->publish("cam0"); },
         {"u1:audio:audio"}},
        {"multi-stream: no default source, the microphone goes alone", true,
         "getDefaultVideoSourceId", [this] { channel->publish(""); },
         {"u1:audio:audio"}},
        {"a movie's stream", false, "makeMediaFileConnectionId",
         [this] { onEngine([&] { channel->onMoviePublish("u1:file:k9", "k9", true, ""); }); },
         {}},
        {"a shared screen", false, "getScreenConnectionId",
         [&] { channel->startScreenCaptureByDisplayId(1, &screen); },
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        join(row.multiStream);
        media().setResult(row.failing, -1);
        const size_t sentBefore = transport.sent().size();
        row.publish();
        drain();
        EXPECT_THAT(publishTags(sentBefore), ElementsAreArray(row.tags));
        media().reset();
        leaveRoom();
    }
}

// A camera withdrawn while the media engine names no connection for it or for the user: the
// channel's own record of the publication is withdrawn instead, so the streams leave the room
// and the source can be published again.
TEST_F(MediaEngineFailureTest, AWithdrawalTheMediaEngineNamesNoConnectionForStillUnpublishes) {
    const struct {
        const char* name;
        bool multiStream;
        std::vector<const char*> failing;  // the media-engine methods that answer null
        std::vector<std::string> unpublished;
        std::vector<std::string> publishedAgain;
    } rows[] = {
        {"multi-stream: no camera connection", true, {"videoConnectionIdOfSource"},
         {R"(["sv", {"reason":0}])", R"(["sa", {"reason":0}])"},
         {"u1:video:cam0", "u1:audio:audio"}},
        {"multi-stream: no microphone connection", true, {"audioConnectionIdOfUser"},
         {R"(["sv", {"reason":0}])", R"(["sa", {"reason":0}])"},
         {"u1:video:cam0", "u1:audio:audio"}},
        {"multi-stream: neither", true, {"videoConnectionIdOfSource", "audioConnectionIdOfUser"},
         {R"(["sv", {"reason":0}])", R"(["sa", {"reason":0}])"},
         {"u1:video:cam0", "u1:audio:audio"}},
        {"one stream: no connection for camera and microphone", false,
         {"videoConnectionIdOfSource", "audioConnectionIdOfUser"},
         {R"(["sa", {"reason":0}])"},
         {"u1:audio:audio"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        join(row.multiStream);
        channel->publish("cam0");
        drain();
        transport.ackTagged("publish", "u1:video:cam0", R"([0,"sv"])");
        transport.ackTagged("publish", "u1:audio:audio", R"([0,"sa"])");
        drain();
        const size_t unpublishedBefore = argsOf("unpublish").size();
        for (const char* method : row.failing)
            media().setResult(method, -1);
        EXPECT_EQ(channel->unpublish("cam0"), 0);
        drain();
        media().reset();
        const std::vector<std::string> all = argsOf("unpublish");
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(unpublishedBefore),
                                           all.end()),
                  row.unpublished);
        const size_t sentBefore = transport.sent().size();
        channel->publish("cam0");
        drain();
        EXPECT_THAT(publishTags(sentBefore), ElementsAreArray(row.publishedAgain));
        leaveRoom();
    }
}

// Whichever text the media engine fails to give, a whole session (publications, a subscription
// and its negotiation, a movie, a screen, an effect, stream updates, a line loss and its rejoin,
// the withdrawals and the leave) sends no "publish" without a connection and no message naming
// an empty stream.
TEST_F(MediaEngineFailureTest, NoMessageNamesAConnectionTheMediaEngineDidNotGive) {
    const char* const textMethods[] = {
        "audioConnectionIdForPublish", "audioConnectionIdOfUser", "getCapturingScreenConnectionId",
        "getChannelIdOfStream", "getDefaultVideoSourceId", "getLocalAudioStreamId",
        "getLocalStreamId", "getMediaFileConnectionId", "getScreenConnectionId",
        "getStreamSourceId", "makeConnectionId", "makeMediaFileConnectionId",
        "videoConnectionIdForPublish", "videoConnectionIdOfSource"};
    const ScreenCaptureParameters screen{};
    VideoEncoderConfiguration encoder{};
    for (const char* method : textMethods) {
        SCOPED_TRACE(method);
        const size_t sentBefore = transport.sent().size();
        media().setResult(method, -1);
        join(true);
        channel->publish("cam0");
        drain();
        transport.ackTagged("publish", "u1:video:cam0", R"([0,"sv"])");
        transport.ackTagged("publish", "u1:audio:audio", R"([0,"sa"])");
        notify("onAddStream", streamRecord("s1", "u2", "u2:video:cam0"));
        transport.ackTagged("subscribe", "s1", "[0,true]");
        drain();
        media().drainEvents();
        for (const char* stream : {"sv", "s1"}) {
            const std::string publisher = stream == std::string("sv") ? "true" : "false";
            notify("signaling_message_mediaserver",
                   std::string(R"({"streamId":")") + stream + R"(","ispublisher":)" + publisher +
                       R"(,"mess":{"type":"answer","sdp":"v=0"}})");
            notify("signaling_message_mediaserver", std::string(R"({"streamId":")") + stream +
                                                        R"(","ispublisher":)" + publisher +
                                                        R"(,"mess":{"type":"ready"}})");
        }
        onEngine([&] { channel->onMoviePublish("u1:file:k9", "k9", true, ""); });
        channel->startScreenCaptureByDisplayId(1, &screen);
        drain();
        transport.ackTagged("publish", "u1:file:k9", R"([0,"sf"])");
        transport.ackTagged("publish", "u1:screen:screen", R"([0,"ss"])");
        channel->playEffect(3, "effect.wav", 0, 1.0, 0.0, 100, true, -1, -1, -1, -1);
        channel->muteLocalVideoStream(true, "cam0");
        channel->muteLocalAudioStream(true);
        channel->setVideoEncoderConfiguration(&encoder, "cam0");
        drain();
        loseLine();
        rejoinWith("[0,{}]");
        transport.ackTagged("publish", "u1:video:cam0", R"([0,"sv2"])");
        transport.ackTagged("publish", "u1:audio:audio", R"([0,"sa2"])");
        transport.ackTagged("publish", "u1:screen:screen", R"([0,"ss2"])");
        drain();
        channel->stopScreenCapture();
        channel->stopAllEffects();
        channel->unpublish("cam0");
        drain();
        leaveRoom();

        const std::vector<FakeRoomTransport::SentMessage> sent = transport.sent();
        for (size_t i = sentBefore; i < sent.size(); ++i) {
            const SignalMessage& message = sent[i].message;
            if (message.event == "publish") {
                EXPECT_FALSE(message.userText.empty()) << message.args;
            }
            EXPECT_EQ(message.args.find(R"("extensionId":"")"), std::string::npos) << message.args;
            EXPECT_EQ(message.args.find(R"("id":"")"), std::string::npos) << message.args;
            EXPECT_EQ(message.args.find(R"("streamId":"")"), std::string::npos) << message.args;
            EXPECT_NE(message.args.rfind(R"(["", )", 0), 0u) << message.event;
        }
        media().reset();
        mediaEngine->muteLocalVideoStream(false, "", "cam0");
        mediaEngine->muteLocalAudioStream(false);
    }
}

} // namespace
} // namespace orvo::test
