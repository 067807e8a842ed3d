#include "tests/engine/EngineRoomFixture.h"
#include "tests/engine/RoomMemberChannel.h"
#include "tests/support/TextOccurrences.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

namespace orvo::test {
namespace {

using ::testing::HasSubstr;

constexpr char kHost[] = "127.0.0.152";
constexpr char kChannel[] = "room1";

class EngineStreamsRoomServerTest : public EngineRoomFixture {
protected:
    // The thread names of the stand-in's generateOffer calls with this connection and flag.
    static std::vector<std::string> offersOn(const std::string& connectionId, int subscribe) {
        std::vector<std::string> threads;
        const std::string arguments =
            std::string(kChannel) + "," + connectionId + "," + std::to_string(subscribe) + ",0";
        for (const JournalEntry& entry : media().journal().entries())
            if (entry.method == "generateOffer" && entry.arguments == arguments)
                threads.push_back(entry.threadName);
        return threads;
    }
};

} // namespace

TEST_F(EngineStreamsRoomServerTest, AMemberPublishesAnotherSubscribesAndSeesTheStreamsGo) {
    ASSERT_NO_FATAL_FAILURE(joinRoomServerQuietly(kHost, kChannel, "u1"));
    const JoinChannelOptions quiet = quietJoin();

    auto member = std::make_unique<RoomMemberChannel>(engine_->apiHost(),
                                                      kHost, kChannel);
    RoomMemberChannel& b = *member;
    b.channel->joinChannel("tok", nullptr, "u2", &quiet);
    ASSERT_TRUE(b.handler.waitFor("onJoinChannelSuccess room1 u2"));

    // A publishes camera and microphone; B is told and subscribes both.
    ASSERT_EQ(engine_->publish("camera0"), 0);
    ASSERT_TRUE(b.handler.waitFor("onUserPublished u1 3 u1:video:camera0"));
    ASSERT_TRUE(b.handler.waitFor("onUserPublished u1 1 u1:audio:audio"));
    // Each side starts its media connection: A sending (0), B receiving (1).
    ASSERT_TRUE(waitUntil([] {
        return offersOn("u1:video:camera0", 1).size() == 1 &&
               offersOn("u1:audio:audio", 1).size() == 1 &&
               offersOn("u1:video:camera0", 0).size() == 1 &&
               offersOn("u1:audio:audio", 0).size() == 1;
    }));
    EXPECT_EQ(offersOn("u1:video:camera0", 0).front(), "OrvoEngineImplT");
    EXPECT_EQ(offersOn("u1:audio:audio", 0).front(), "OrvoEngineImplT");
    EXPECT_EQ(offersOn("u1:video:camera0", 1).front(), b.threadName());
    EXPECT_EQ(offersOn("u1:audio:audio", 1).front(), b.threadName());
    // Each side's offers reach the server from that side.
    for (const char* offer : {"u1 in room1: offer of stream 1 (u1:video:camera0, sending)",
                              "u1 in room1: offer of stream 2 (u1:audio:audio, sending)",
                              "u2 in room1: offer of stream 1 (u1:video:camera0, receiving)",
                              "u2 in room1: offer of stream 2 (u1:audio:audio, receiving)"})
        EXPECT_TRUE(serverPrinted(offer)) << offer;

    // A unpublishes: B is told both streams went.
    ASSERT_EQ(engine_->unPublish("camera0"), 0);
    ASSERT_TRUE(b.handler.waitFor("onUserUnpublished u1 3 u1:video:camera0"));
    ASSERT_TRUE(b.handler.waitFor("onUserUnpublished u1 1 u1:audio:audio"));

    // Published again, then A leaves: B sees the streams withdrawn with the leave.
    ASSERT_EQ(engine_->publish("camera0"), 0);
    ASSERT_TRUE(b.handler.waitFor("onUserPublished u1 3 u1:video:camera0", 2));
    ASSERT_EQ(engine_->leaveChannel(), 0);
    ASSERT_TRUE(b.handler.waitFor("onUserUnpublished u1 3 u1:video:camera0", 2));
    ASSERT_TRUE(b.handler.waitFor("onUserUnpublished u1 1 u1:audio:audio", 2));
    EXPECT_TRUE(b.handler.waitFor("onUserOffline u1 0") ||
                b.handler.count("onUserOffline u1 1") == 1);
    // What the server printed is read once its threads are done printing.
    member.reset();
    roomServer.reset();
    EXPECT_THAT(printedText(), HasSubstr("subscribed stream"));
    // A's camera was offered once: B's offer of the same connection was B's own.
    EXPECT_EQ(occurrences(printedText(), "offer of stream 1 (u1:video:camera0, sending)"), 1u);
}

// With the default options the join publishes the camera by itself; the application's own
// publish of it right after the join leaves that stream as it is: the other member sees it
// published once and withdrawn once, and the publisher hears no error.
TEST_F(EngineStreamsRoomServerTest, APublishOfTheCameraTheJoinPublishedKeepsItsStream) {
    constexpr char kOwnHost[] = "127.0.0.205";
    ASSERT_NO_FATAL_FAILURE(startRoomServer(kOwnHost));
    ASSERT_NO_FATAL_FAILURE(initializeEngine());
    const JoinChannelOptions quiet = quietJoin();
    RoomMemberChannel b(engine_->apiHost(), kOwnHost, kChannel);
    b.channel->joinChannel("tok", nullptr, "u2", &quiet);
    ASSERT_TRUE(b.handler.waitFor("onJoinChannelSuccess room1 u2"));

    ASSERT_EQ(engine_->joinChannel("tok", kChannel, nullptr, "u1", nullptr), 0);
    ASSERT_TRUE(recorder.waitFor("onJoinChannelSuccess room1 u1"));
    ASSERT_EQ(engine_->publish("camera0"), 0);
    ASSERT_TRUE(waitUntil([&] { return !b.handler.textsStarting("onUserPublished u1").empty(); }));

    // Everything the server did with the publications is told before its answer to this.
    ASSERT_EQ(engine_->unPublish("camera0"), 0);
    ASSERT_TRUE(serverPrinted("u1 in room1: unpublished stream"));
    ASSERT_TRUE(waitUntil([&] {
        return b.handler.textsStarting("onUserUnpublished u1").size() ==
               b.handler.textsStarting("onUserPublished u1").size();
    }));
    EXPECT_EQ(b.handler.textsStarting("onUserPublished u1").size(), 1u);
    EXPECT_THAT(recorder.textsStarting("onError"), ::testing::IsEmpty());
    EXPECT_THAT(printedText(), ::testing::Not(HasSubstr("in place of")));
}

// A camera published to u2 and then to u2 and u3 keeps its stream: u2 sees it published once,
// u3 gains it, and the publisher hears no error.
TEST_F(EngineStreamsRoomServerTest, APublishToMoreUsersKeepsTheStreamOfThoseItReachedAlready) {
    constexpr char kOwnHost[] = "127.0.0.17";
    ASSERT_NO_FATAL_FAILURE(joinRoomServerQuietly(kOwnHost, kChannel, "u1"));
    const JoinChannelOptions quiet = quietJoin();
    RoomMemberChannel b(engine_->apiHost(), kOwnHost, kChannel);
    b.channel->joinChannel("tok", nullptr, "u2", &quiet);
    ASSERT_TRUE(b.handler.waitFor("onJoinChannelSuccess room1 u2"));
    RoomMemberChannel c(engine_->apiHost(), kOwnHost, kChannel);
    c.channel->joinChannel("tok", nullptr, "u3", &quiet);
    ASSERT_TRUE(c.handler.waitFor("onJoinChannelSuccess room1 u3"));

    ASSERT_EQ(engine_->publishWithToID("camera0", R"(["u2"])"), 0);
    ASSERT_TRUE(b.handler.waitFor("onUserPublished u1 3 u1:video:camera0"));
    ASSERT_EQ(engine_->publishWithToID("camera0", R"(["u2","u3"])"), 0);
    ASSERT_TRUE(c.handler.waitFor("onUserPublished u1 3 u1:video:camera0"));

    // Everything the server did with the publications is told before its answer to this.
    ASSERT_EQ(engine_->unPublish("camera0"), 0);
    ASSERT_TRUE(serverPrinted("u1 in room1: unpublished stream"));
    ASSERT_TRUE(b.handler.waitFor("onUserUnpublished u1 3 u1:video:camera0"));
    EXPECT_EQ(b.handler.count("onUserPublished u1 3 u1:video:camera0"), 1u);
    EXPECT_EQ(b.handler.count("onUserUnpublished u1 3 u1:video:camera0"), 1u);
    EXPECT_THAT(recorder.textsStarting("onError"), ::testing::IsEmpty());
    EXPECT_THAT(printedText(), ::testing::Not(HasSubstr("in place of")));
}

} // namespace orvo::test
