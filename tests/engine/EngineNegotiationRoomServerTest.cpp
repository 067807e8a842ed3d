#include "room/ChannelStates.h"
#include "tests/engine/EngineRoomFixture.h"
#include "tests/engine/RoomMemberChannel.h"

#include <gmock/gmock.h>

#include <memory>
#include <regex>
#include <string>

namespace orvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kHost[] = "127.0.0.214";
constexpr char kChannel[] = "room1";
constexpr char kCamera[] = "u1:video:camera0";
constexpr char kMicrophone[] = "u1:audio:audio";

class EngineNegotiationRoomServerTest : public EngineRoomFixture {
protected:
    static std::vector<std::string> answersOn(const std::string& connectionId, int publisher) {
        return EngineRoomFixture::answersOn(kChannel, connectionId, publisher);
    }

    static size_t journalCount(const std::string& method, const std::string& arguments) {
        size_t count = 0;
        for (const JournalEntry& entry : media().journal().entries())
            count += entry.method == method && entry.arguments == arguments;
        return count;
    }

    // The threads of the stand-in's calls of method with exactly these arguments.
    static std::vector<std::string> journalOn(const std::string& method,
                                              const std::string& arguments) {
        std::vector<std::string> threads;
        for (const JournalEntry& entry : media().journal().entries())
            if (entry.method == method && entry.arguments == arguments)
                threads.push_back(entry.threadName);
        return threads;
    }

    static size_t occurrences(const std::string& text, const std::string& pattern) {
        const std::regex expression(pattern);
        return static_cast<size_t>(std::distance(
            std::sregex_iterator(text.begin(), text.end(), expression), std::sregex_iterator()));
    }
};

} // namespace

TEST_F(EngineNegotiationRoomServerTest, PublisherAndSubscriberNegotiateThroughTheRoomServer) {
    ASSERT_NO_FATAL_FAILURE(startRoomServer(kHost));
    ASSERT_NO_FATAL_FAILURE(initializeEngine());
    engine_->enableMultiStream(true);
    media().setLocalStreamId(kCamera);
    media().setChannelOfStream(kCamera, kChannel);
    JoinChannelOptions quiet;
    quiet.autoPublishAudio = false;
    quiet.autoPublishVideo = false;
    ASSERT_EQ(engine_->joinChannel("tok", kChannel, nullptr, "u1", &quiet), 0);
    ASSERT_TRUE(recorder.waitFor("onJoinChannelSuccess room1 u1"));

    // B holds remote media back, so it subscribes only when the test says.
    ManualChannelTime memberTime;
    memberTime.runDelayedAtOnce(true);
    auto member = std::make_unique<RoomMemberChannel>(engine_->apiHost(),
                                                      kHost, kChannel, &memberTime);
    RoomMemberChannel& b = *member;
    JoinChannelOptions heldBack = quiet;
    heldBack.autoSubscribeAudio = false;
    heldBack.autoSubscribeVideo = false;
    b.channel->joinChannel("tok", nullptr, "u2", &heldBack);
    ASSERT_TRUE(b.handler.waitFor("onJoinChannelSuccess room1 u2"));

    // A mutes its camera inside the publication, before the server can acknowledge it.
    media().onCall("videoConnectionIdForPublish",
                   [this] { engine_->muteLocalVideoStream(true, "camera0"); });
    ASSERT_EQ(engine_->publish("camera0"), 0);
    ASSERT_TRUE(b.handler.waitFor("onUserPublished u1 3 u1:video:camera0"));
    media().onCall("videoConnectionIdForPublish", [] {});
    // The answers of A's publications reach its media engine as a publisher's, and "ready"
    // mutes the camera again on the new connection (after the mute of the call itself).
    ASSERT_TRUE(waitUntil([] {
        return answersOn(kCamera, 1).size() == 1 && answersOn(kMicrophone, 1).size() == 1 &&
               journalCount("muteLocalVideoStream", "1,u1:video:camera0,camera0") == 2;
    }));
    EXPECT_EQ(answersOn(kCamera, 1).front(), "OrvoEngineImplT");
    media().drainEvents();

    // B subscribes A's camera.
    ASSERT_EQ(b.channel->subscribe(kCamera), 0);
    ASSERT_TRUE(waitUntil([&] {
        return answersOn(kCamera, 0).size() == 1 && b.onThread([&] {
                   const ConnectionRetryState* entry = b.channel->retryTable().find(kCamera);
                   return entry && entry->state() == kStreamReady;
               });
    }));
    EXPECT_EQ(answersOn(kCamera, 0).front(), b.threadName());

    // The connection fails: B withdraws it with reason 3, and after the back-off of one tick of
    // its retry timer subscribes again.
    ASSERT_TRUE(media().failConnection(b.media(), kCamera));
    ASSERT_TRUE(waitUntil([&] {
        return b.onThread([&] {
            const ConnectionRetryState* entry = b.channel->retryTable().find(kCamera);
            return entry && entry->state() == kStreamError;
        });
    }));
    const std::string offerOfB = std::string(kChannel) + "," + kCamera + ",1,0";
    EXPECT_EQ(journalCount("generateOffer", offerOfB), 1u);
    memberTime.tick(IChannelTime::TimerTag::kRetry);
    // Until its "ready" the camera connection is not up again, and a late one would apply the
    // mute below to the microphone as well.
    ASSERT_TRUE(waitUntil([&] {
        return journalCount("generateOffer", offerOfB) == 2 && answersOn(kCamera, 0).size() == 2 &&
               b.onThread([&] {
                   const ConnectionRetryState* entry = b.channel->retryTable().find(kCamera);
                   return entry && entry->state() == kStreamReady;
               });
    }));
    media().drainEvents();

    // B mutes all remote audio before it takes A's microphone; nothing of A's is subscribed
    // yet (A's camera connection carries no audio), so the mute waits for the connection.
    media().setResultFor("isRemoteConnection", kMicrophone, 0);
    media().setResultFor("remoteConnectionHasAudio", kCamera, 0);
    ASSERT_EQ(b.channel->muteAllRemoteAudioStreams(true), 0);
    ASSERT_TRUE(b.onThread([] { return true; }));
    EXPECT_TRUE(journalOn("remoteConnectionHasAudio", kMicrophone).empty());
    media().setResultFor("isRemoteConnection", kMicrophone, 1);
    // Once the microphone's connection is ready, B mutes it on B's thread.
    ASSERT_EQ(b.channel->subscribe(kMicrophone), 0);
    ASSERT_TRUE(waitUntil([&] {
        return answersOn(kMicrophone, 0).size() == 1 &&
               !journalOn("remoteConnectionHasAudio", kMicrophone).empty();
    }));
    EXPECT_THAT(journalOn("remoteConnectionHasAudio", kMicrophone),
                ::testing::ElementsAre(b.threadName()));
    EXPECT_TRUE(b.handler.waitFor("onRemoteAudioStateChanged u1 0 3"));
    media().drainEvents();

    // What the server printed is read once its threads are done printing.
    member.reset();
    roomServer.reset();
    const std::string seen = printedText();
    // Offers and candidates name no local address; only A's camera offer carries a bandwidth,
    // the table's 384 kbps for the stand-in's 640 x 360 at 15, in its video section.
    EXPECT_THAT(seen, Not(HasSubstr("192.168.1.10")));
    const std::string fromA = "from u1 in room1: ";
    const std::string fromB = "from u2 in room1: ";
    EXPECT_EQ(occurrences(seen, fromA + R"(signaling_message .*"type":"offer")"), 2u);
    EXPECT_EQ(occurrences(seen, fromB + R"(signaling_message .*"type":"offer")"), 3u);
    EXPECT_EQ(occurrences(seen, R"(b=AS:)"), 1u);
    EXPECT_EQ(occurrences(seen, R"(m=video [^"]*\\r\\nc=IN IP4 0\.0\.0\.0\\r\\nb=AS:384\\r\\n)"),
              1u);
    EXPECT_EQ(occurrences(seen, fromA + R"(signaling_message \[\{"msg":\{"candidate":\{)"
                                        R"("candidate":"a=candidate:1 1 udp 2122260223 0\.0\.0\.0 )"
                                        R"(\d+ typ host generation 0","sdpMLineIndex":"1",)"
                                        R"("sdpMid":"1"\})"),
              1u);
    // The mute made before the acknowledgement is announced once the connection is ready.
    EXPECT_EQ(occurrences(seen, fromA + R"(updateStreamAttributes \[\{"attrs":\{"mute_video")"
                                        R"(:true\},"id":"[^"]+"\}\])"),
              1u);
    EXPECT_EQ(occurrences(seen, fromB + R"(unsubscribe \["[^"]+", \{"reason":3\}\])"), 1u);
    EXPECT_EQ(occurrences(seen, fromB + "subscribe "), 3u);
    // B asks the server once to stop A's microphone stream for it.
    std::smatch microphone;
    ASSERT_TRUE(std::regex_search(seen, microphone,
                                  std::regex(R"(published u1:audio:audio as stream (\d+))")));
    EXPECT_EQ(occurrences(seen, fromB + R"(signaling_message .*"muteStream":\{"audio":true\}\}\},)"
                                        R"("streamId":")" + microphone[1].str() + "\""),
              1u);
}

} // namespace orvo::test
