#include "common/JsonObject.h"
#include "common/JsonReader.h"
#include "tests/room/StreamChannelFixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A room of other members' streams (stream id, user, connection id), in no particular order:
// the walks go by stream id.
const std::vector<std::vector<std::string>> kRoom = {
    {"s5", "u2", "u2:video:cam1"}, {"s1", "u2", "u2:video:cam0"}, {"s2", "u2", "u2:audio:mic"},
    {"s3", "u3", "u3:video:cam0"}, {"s4", "u3", "u3:screen:screen"}, {"s6", "u4", "u4:media:m1"},
    {"s7", "u4", "u4:file:f1"},
};

class RemoteMediaControlsTest : public StreamChannelFixture {
protected:
    // Joined afresh in the mode with the streams of kRoom; what happened so far is forgotten.
    void freshRoom(bool multiStream) {
        if (joined_)
            leaveRoom();
        join(multiStream);
        joined_ = true;
        for (const std::vector<std::string>& stream : kRoom)
            notify("onAddStream", streamRecord(stream[0], stream[1], stream[2]));
        handler.clear();
        sentBefore_ = transport.sent().size();
    }

    // The "updatestream" commands sent since freshRoom, as "<stream> <kind> <true|false>" for a
    // mute and "<stream> layer <spatial>/<temporal>" for a quality layer.
    std::vector<std::string> updates() const {
        std::vector<std::string> found;
        const std::vector<FakeRoomTransport::SentMessage> sent = transport.sent();
        for (size_t i = sentBefore_; i < sent.size(); ++i) {
            if (sent[i].message.event != "signaling_message")
                continue;
            JsonValue args;
            EXPECT_TRUE(parseJson(sent[i].message.args, args)) << sent[i].message.args;
            const JsonObject body = args.asArray().at(0).asObject();
            EXPECT_EQ(body.at("type").asString(), "updatestream");
            const JsonObject config = body.at("msg").asObject().at("config").asObject();
            const std::string stream = body.at("streamId").asString();
            if (config.count("muteStream")) {
                for (const auto& [kind, mute] : config.at("muteStream").asObject())
                    found.push_back(stream + " " + kind + " " + (mute.asBool() ? "true" : "false"));
            } else {
                const JsonObject layer = config.at("qualityLayer").asObject();
                found.push_back(stream + " layer " + std::to_string(layer.at("spatialLayer").asInt()) +
                                "/" + std::to_string(layer.at("temporalLayer").asInt()));
            }
        }
        return found;
    }

    // The remote state callbacks and errors the application heard since freshRoom.
    std::vector<std::string> told() const {
        std::vector<std::string> found;
        for (const std::string& text : handler.texts())
            if (text.rfind("onRemote", 0) == 0 || text.rfind("onError", 0) == 0)
                found.push_back(text);
        return found;
    }

private:
    bool joined_ = false;
    size_t sentBefore_ = 0;
};

struct MuteRow {
    const char* name;
    bool multiStream;
    // Connections for which the media engine answers false: method, connection id.
    std::vector<std::pair<const char*, const char*>> noes;
    std::function<int(OrvoChannelImpl&)> call;
    std::vector<std::string> updates;
    std::vector<std::string> told;
};

} // namespace

// Remote audio and video muted for all, per user and per connection: which streams the server
// is told about (by stream id, only other members' audio-carrying or video connections that the
// media engine calls remote) and what the application hears, a connection without a stream
// included.
TEST_F(RemoteMediaControlsTest, RemoteMuteTable) {
    const std::vector<MuteRow> rows = {
        {"all audio: the audio of camera and microphone connections, never screen, media, file",
         false, {}, [](OrvoChannelImpl& c) { return c.muteAllRemoteAudioStreams(true); },
         {"s1 audio true", "s2 audio true", "s3 audio true", "s5 audio true"},
         {"onRemoteAudioStateChanged u2 0 3", "onRemoteAudioStateChanged u2 0 3",
          "onRemoteAudioStateChanged u3 0 3", "onRemoteAudioStateChanged u2 0 3"}},
        {"all audio skips what the media engine does not call remote", false,
         {{"isRemoteConnection", "u2:video:cam0"}, {"isRemoteConnection", "u2:video:cam1"}},
         [](OrvoChannelImpl& c) { return c.muteAllRemoteAudioStreams(true); },
         {"s2 audio true", "s3 audio true"},
         {"onRemoteAudioStateChanged u2 0 3", "onRemoteAudioStateChanged u3 0 3"}},
        {"all audio in multi-stream: only connections with audio", true,
         {{"remoteConnectionHasAudio", "u2:video:cam0"},
          {"remoteConnectionHasAudio", "u2:video:cam1"},
          {"remoteConnectionHasAudio", "u3:video:cam0"}},
         [](OrvoChannelImpl& c) { return c.muteAllRemoteAudioStreams(true); },
         {"s2 audio true"}, {"onRemoteAudioStateChanged u2 0 3"}},
        {"one user's audio: its first connection by stream id", false, {},
         [](OrvoChannelImpl& c) { return c.muteRemoteAudioStream("u2", true); },
         {"s1 audio true"}, {"onRemoteAudioStateChanged u2 0 3"}},
        {"one user's audio resumed", false, {},
         [](OrvoChannelImpl& c) { return c.muteRemoteAudioStream("u3", false); },
         {"s3 audio false"}, {"onRemoteAudioStateChanged u3 1 4"}},
        {"one user's audio in multi-stream passes over a connection without audio", true,
         {{"remoteConnectionHasAudio", "u2:video:cam0"}},
         [](OrvoChannelImpl& c) { return c.muteRemoteAudioStream("u2", true); },
         {"s2 audio true"}, {"onRemoteAudioStateChanged u2 0 3"}},
        {"a user without streams: nothing", false, {},
         [](OrvoChannelImpl& c) { return c.muteRemoteAudioStream("u9", true); }, {}, {}},
        {"all video: camera connections only", false, {},
         [](OrvoChannelImpl& c) { return c.muteAllRemoteVideoStreams(true); },
         {"s1 video true", "s3 video true", "s5 video true"},
         {"onRemoteVideoStateChanged u2 3 u2:video:cam0 0 3 null",
          "onRemoteVideoStateChanged u3 3 u3:video:cam0 0 3 null",
          "onRemoteVideoStateChanged u2 3 u2:video:cam1 0 3 null"}},
        {"all video in multi-stream: only connections with video", true,
         {{"remoteConnectionHasVideo", "u2:video:cam1"}},
         [](OrvoChannelImpl& c) { return c.muteAllRemoteVideoStreams(true); },
         {"s1 video true", "s3 video true"},
         {"onRemoteVideoStateChanged u2 3 u2:video:cam0 0 3 null",
          "onRemoteVideoStateChanged u3 3 u3:video:cam0 0 3 null"}},
        {"one user's video: the smaller stream id", false, {},
         [](OrvoChannelImpl& c) { return c.muteRemoteVideoStream("u2", true); },
         {"s1 video true"}, {"onRemoteVideoStateChanged u2 3 u2:video:cam0 0 3 null"}},
        {"one user's video in multi-stream: the first video connection decides", true,
         {{"remoteConnectionHasVideo", "u2:video:cam0"}},
         [](OrvoChannelImpl& c) { return c.muteRemoteVideoStream("u2", true); }, {}, {}},
        {"one connection's video resumed", false, {},
         [](OrvoChannelImpl& c) { return c.muteRemoteVideoByStream("u2:video:cam1", false); },
         {"s5 video false"}, {"onRemoteVideoStateChanged u2 3 u2:video:cam1 1 4 null"}},
        {"a connection without a stream: nothing sent, the state still told", false, {},
         [](OrvoChannelImpl& c) { return c.muteRemoteVideoByStream("u9:video:x", true); }, {},
         {"onRemoteVideoStateChanged u9 3 u9:video:x 0 3 "}},
        {"a null connection id reads as empty", false, {},
         [](OrvoChannelImpl& c) { return c.muteRemoteVideoByStream(nullptr, true); }, {},
         {"onRemoteVideoStateChanged  1  0 3 "}},
    };
    for (const MuteRow& row : rows) {
        SCOPED_TRACE(row.name);
        freshRoom(row.multiStream);
        for (const auto& [method, connection] : row.noes)
            media().setResultFor(method, connection, 0);
        EXPECT_EQ(row.call(*channel), 0);
        drain();
        EXPECT_EQ(updates(), row.updates);
        EXPECT_EQ(told(), row.told);
        media().reset();
    }
}

// A stream muted here keeps "mute_video" in its record, so the media engine's later
// "decoding" state for it is not passed on until it is resumed; a mute of all remote audio
// before any stream arrives only keeps the flag.
TEST_F(RemoteMediaControlsTest, AMuteIsKeptInTheStreamsRecord) {
    freshRoom(false);
    channel->muteRemoteVideoByStream("u2:video:cam0", true);
    drain();
    handler.clear();
    channel->onRemoteVideoStateChanged("u2", "video", "u2:video:cam0", 1, 0);
    channel->onRemoteVideoStateChanged("u3", "video", "u3:video:cam0", 1, 0);
    drain();
    EXPECT_THAT(told(), ElementsAre("onRemoteVideoStateChanged u3 3 u3:video:cam0 1 0 null"));

    channel->muteRemoteVideoByStream("u2:video:cam0", false);
    drain();
    handler.clear();
    channel->onRemoteVideoStateChanged("u2", "video", "u2:video:cam0", 1, 0);
    drain();
    EXPECT_THAT(told(), ElementsAre("onRemoteVideoStateChanged u2 3 u2:video:cam0 1 0 null"));

    leaveRoom();
    join(false);
    const size_t sent = argsOf("signaling_message").size();
    EXPECT_EQ(channel->muteAllRemoteAudioStreams(true), 0);
    drain();
    EXPECT_TRUE(channel->muteAllRemoteAudio());
    EXPECT_FALSE(channel->muteAllRemoteVideo());
    EXPECT_EQ(argsOf("signaling_message").size(), sent);
}

// The quality layer of a user's video: type 1 asks for spatial layer 2, any other for 1, on the
// user's first video connection; the type is stored even before the join (with error 113) and
// the user's own type wins over the default.
TEST_F(RemoteMediaControlsTest, StreamTypesChooseTheQualityLayer) {
    EXPECT_EQ(channel->setRemoteVideoStreamType("u2", 1), 0);
    drain();
    EXPECT_THAT(handler.texts(), ElementsAre("onError 113 "));
    int32_t before = -7;
    onEngine([&] { before = channel->remoteVideoStreamTypeFor("u2"); });
    EXPECT_EQ(before, 1);

    const struct {
        bool multiStream;
        const char* noVideo;  // a connection the media engine says has no video
        const char* uid;
        int streamType;
        std::vector<std::string> updates;
    } rows[] = {
        {false, nullptr, "u2", 1, {"s1 layer 2/0"}},
        {false, nullptr, "u2", 0, {"s1 layer 1/0"}},
        {false, nullptr, "u3", 2, {"s3 layer 1/0"}},
        {false, nullptr, "u3", -1, {"s3 layer 1/0"}},
        {false, nullptr, "u9", 1, {}},
        {true, "u2:video:cam0", "u2", 1, {}},
        {true, "u2:video:cam1", "u2", 1, {"s1 layer 2/0"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.uid) + " " + std::to_string(row.streamType));
        freshRoom(row.multiStream);
        if (row.noVideo)
            media().setResultFor("remoteConnectionHasVideo", row.noVideo, 0);
        EXPECT_EQ(channel->setRemoteVideoStreamType(row.uid, row.streamType), 0);
        drain();
        EXPECT_EQ(updates(), row.updates);
        EXPECT_THAT(told(), IsEmpty());
        media().reset();
    }

    EXPECT_EQ(channel->setRemoteDefaultVideoStreamType(1), 0);
    channel->setRemoteVideoStreamType("u2", 0);
    drain();
    int32_t u2 = -7;
    int32_t u4 = -7;
    onEngine([&] {
        u2 = channel->remoteVideoStreamTypeFor("u2");
        u4 = channel->remoteVideoStreamTypeFor("u4");  // no type of its own
    });
    EXPECT_EQ(u2, 0);
    EXPECT_EQ(u4, 1);
}

// The render mode goes to the media engine, whose answer the application gets; before the join
// it is refused with error 113 and the media engine hears nothing.
TEST_F(RemoteMediaControlsTest, RenderModeOnlyWhileJoined) {
    EXPECT_EQ(channel->setRemoteRenderMode("u2:video:cam0", 1, 2), -1);
    drain();
    EXPECT_THAT(handler.texts(), ElementsAre("onError 113 "));
    EXPECT_THAT(calls("setRemoteRenderMode"), IsEmpty());

    freshRoom(false);
    media().setResult("setRemoteRenderMode", 7);
    EXPECT_EQ(channel->setRemoteRenderMode("u2:video:cam0", 1, 2), 7);
    EXPECT_THAT(calls("setRemoteRenderMode"), ElementsAre("setRemoteRenderMode(u2:video:cam0,1,2)"));
}

// Without a media engine the mutes refuse (-1) and change nothing; the stream types are kept.
TEST_F(FakeTransportChannel, RemoteMutesNeedAMediaEngine) {
    EXPECT_EQ(channel->muteAllRemoteAudioStreams(true), -1);
    EXPECT_EQ(channel->muteRemoteAudioStream("u2", true), -1);
    EXPECT_EQ(channel->muteAllRemoteVideoStreams(true), -1);
    EXPECT_EQ(channel->muteRemoteVideoStream("u2", true), -1);
    EXPECT_EQ(channel->muteRemoteVideoByStream("u2:video:cam0", true), -1);
    EXPECT_EQ(channel->setRemoteRenderMode("u2:video:cam0", 1, 0), -1);
    EXPECT_EQ(channel->setRemoteDefaultVideoStreamType(1), 0);
    drain();
    EXPECT_FALSE(channel->muteAllRemoteAudio());
    EXPECT_FALSE(channel->muteAllRemoteVideo());
}
