#pragma once

#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/MediaEngineExports.h"
#include "platform/avcore/MediaEngineScript.h"
#include "room/engine/MediaEngineHold.h"
#include "tests/room/FakeTransportChannel.h"

#include <string>
#include <vector>

namespace orvo::test {

// The connections of u1's camera cam0 and microphone, as the stand-in names them once
// publishCam0Defaults has run.
inline constexpr char kOwnVideo[] = "u1:video:cam0";
inline constexpr char kOwnAudio[] = "u1:audio:audio";

// A FakeTransportChannel over the stand-in media engine, joined without auto-publishing: the
// test plays the servers' side of publications and subscriptions by hand.
class StreamChannelFixture : public FakeTransportChannel {
protected:
    using TimerTag = IChannelTime::TimerTag;

    static MediaEngineScript& media() { return MediaEngineScript::instance(); }

    void SetUp() override {
        media().reset();
        mediaEngine = createMediaEngine("", "");
        ASSERT_NE(mediaEngine, nullptr);
        mediaHold.set(mediaEngine);
        FakeTransportChannel::SetUp();
        heardBy(&handler);
    }

    void TearDown() override {
        // Hooks may point at the channel: none may run while it goes.
        media().reset();
        FakeTransportChannel::TearDown();
        destroyMediaEngine();
    }

    // cam0 is the default source, published as kOwnVideo with the microphone as kOwnAudio.
    static void publishCam0Defaults() {
        media().setDefaultSourceId("cam0");
        media().setLocalStreamId(kOwnVideo);
        media().setLocalAudioStreamId(kOwnAudio);
    }

    // Joins as u1 (multi-stream as asked) with the room of joinAck.
    void join(bool multiStream, const std::string& joinAck = "[0,{}]",
              JoinChannelOptions options = quietOptions()) {
        channel->enableMultiStream(multiStream);
        mediaEngine->enableMultiStream(multiStream);
        channel->joinChannel("tok", nullptr, "u1", &options);
        drain();
        answerJoin(joinAck);
    }

    // The application's handler becomes heard; the channel takes its context again to read it.
    void heardBy(IOrvoEngineEventHandler* heard) {
        engineHandler.set(heard);
        ChannelContext withMedia = contextFor(transport, true, &time);
        withMedia.mediaHold = &mediaHold;
        channel->initChannel(withMedia);
        drain();
    }

    // Joined in the mode: joins the first time, and leaves and joins again when the mode
    // changes.
    void joinedIn(bool multiStream) {
        if (joinedOnce_ && multiStream == multiStream_)
            return;
        if (joinedOnce_)
            leaveRoom();
        join(multiStream);
        joinedOnce_ = true;
        multiStream_ = multiStream;
    }

    // Joins another channel as u1 without auto-publishing over its own transports, up to the
    // acknowledgement of "joinRoom".
    void joinOverItsOwnTransport(OrvoChannelImpl* joining, FakeRoomTransport& transports) {
        joinToAck(joining, transports, quietOptions());
        transports.ack("joinRoom", "[0,{}]");
        drain();
    }

    static JoinChannelOptions quietOptions() {
        JoinChannelOptions options;
        options.autoPublishAudio = false;
        options.autoPublishVideo = false;
        return options;
    }

    // Leaves, so the channel pauses in its leave, and clears the stand-in's journal; gives the
    // number of messages sent so far.
    size_t leaveIntoThePause() {
        channel->leaveChannel();
        drain();
        media().journal().clear();
        return transport.sent().size();
    }

    // The argument texts of every message sent for event, in order.
    std::vector<std::string> argsOf(const std::string& event) const {
        std::vector<std::string> args;
        for (const FakeRoomTransport::SentMessage& sent : transport.sent())
            if (sent.message.event == event)
                args.push_back(sent.message.args);
        return args;
    }

    // The tags (connection ids) of every "publish" sent from the message numbered from on.
    std::vector<std::string> publishTags(size_t from = 0) const {
        const std::vector<FakeRoomTransport::SentMessage> sent = transport.sent();
        std::vector<std::string> tags;
        for (size_t i = from; i < sent.size(); ++i)
            if (sent[i].message.event == "publish")
                tags.push_back(sent[i].message.userText);
        return tags;
    }

    // The journal of the stand-in without its creation, as "method(arguments)".
    static std::vector<std::string> calls(const std::string& method) {
        std::vector<std::string> found;
        for (const JournalEntry& entry : media().journal().entries())
            if (entry.method == method)
                found.push_back(entry.method + "(" + entry.arguments + ")");
        return found;
    }

    // An "onAddStream" record of the stream (id and user left out when empty), its attributes
    // holding "mute_audio" false.
    static std::string streamRecord(const std::string& id, const std::string& user,
                                    const std::string& connectionId) {
        std::string text = "{";
        if (!id.empty())
            text += R"("id":")" + id + R"(",)";
        if (!user.empty())
            text += R"("user":")" + user + R"(",)";
        return text + R"("attributes":{"mute_audio":false},"extensionId":")" + connectionId +
               R"("})";
    }

    void notify(const std::string& event, const std::string& body) {
        transport.notify(event, "[" + body + "]");
        drain();
    }

    template <class Body>
    void onEngine(Body&& body) {
        engineThread.Invoke(std::forward<Body>(body));
    }

    IMediaEngine* mediaEngine = nullptr;
    // The channels reach mediaEngine through it, as the engine's reach its own.
    MediaEngineHold mediaHold;

private:
    bool joinedOnce_ = false;
    bool multiStream_ = false;
};

} // namespace orvo::test
