#include "tests/engine/EngineRoomFixture.h"
#include "tests/engine/RoomMemberChannel.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

namespace orvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kHost[] = "127.0.0.154";
constexpr char kChannel[] = "room1";

class EngineTargetedPublishTest : public EngineRoomFixture {};

} // namespace

// Three members of one room of the room server: u1 (the engine) publishes its camera to u2
// only, then moves it to u3; u2's own camera of the same source id is left alone.
TEST_F(EngineTargetedPublishTest, AStreamPublishedToOneMemberIsSeenByItAloneAndMovesWithItsTarget) {
    ASSERT_NO_FATAL_FAILURE(joinRoomServerQuietly(kHost, kChannel, "u1"));
    const JoinChannelOptions quiet = quietJoin();
    auto memberB = std::make_unique<RoomMemberChannel>(engine_->apiHost(),
                                                       kHost, kChannel, nullptr, "MemberB");
    auto memberC = std::make_unique<RoomMemberChannel>(engine_->apiHost(),
                                                       kHost, kChannel, nullptr, "MemberC");
    RoomMemberChannel& b = *memberB;
    RoomMemberChannel& c = *memberC;
    b.channel->joinChannel("tok", nullptr, "u2", &quiet);
    c.channel->joinChannel("tok", nullptr, "u3", &quiet);
    ASSERT_TRUE(b.handler.waitFor("onJoinChannelSuccess room1 u2"));
    ASSERT_TRUE(c.handler.waitFor("onJoinChannelSuccess room1 u3"));
    ASSERT_EQ(b.channel->publish("camera0"), 0);
    ASSERT_TRUE(recorder.waitFor("onUserPublished u2 3 u2:video:camera0"));

    ASSERT_EQ(engine_->publishWithToID("camera0", R"(["u2"])"), 0);
    ASSERT_TRUE(b.handler.waitFor("onUserPublished u1 3 u1:video:camera0"));
    ASSERT_TRUE(b.handler.waitFor("onUserPublished u1 1 u1:audio:audio"));
    // A later publication to everyone reaches u3 after the first would have: u3 never heard of it.
    ASSERT_EQ(engine_->publishWithToID("camera1", ""), 0);
    ASSERT_TRUE(c.handler.waitFor("onUserPublished u1 3 u1:video:camera1"));
    EXPECT_EQ(c.handler.count("onUserPublished u1 3 u1:video:camera0"), 0u);
    EXPECT_EQ(c.handler.count("onUserPublished u1 1 u1:audio:audio"), 0u);

    // The camera moves to u3: u3 is told of it, u2 told it went; the microphone stays with u2.
    ASSERT_EQ(engine_->setPublishToID("camera0", R"(["u3"])"), 0);
    ASSERT_TRUE(c.handler.waitFor("onUserPublished u1 3 u1:video:camera0"));
    ASSERT_TRUE(b.handler.waitFor("onUserUnpublished u1 3 u1:video:camera0"));
    EXPECT_EQ(b.handler.count("onUserUnpublished u1 1 u1:audio:audio"), 0u);
    // And back to everyone: u2 hears of it again, u3 keeps it.
    ASSERT_EQ(engine_->setPublishToID("camera0", ""), 0);
    ASSERT_TRUE(b.handler.waitFor("onUserPublished u1 3 u1:video:camera0", 2));
    EXPECT_EQ(c.handler.count("onUserUnpublished u1 3 u1:video:camera0"), 0u);

    memberC.reset();
    memberB.reset();
    roomServer.reset();
    const std::string log = printedText();
    EXPECT_THAT(log, HasSubstr(R"(targets of stream)"));
    // u2's camera of the same source id was never asked for.
    EXPECT_THAT(log, Not(HasSubstr("it is another member's")));
}

} // namespace orvo::test
