#include "tests/room/RoomMessageRecorder.h"
#include "tests/room/StreamChannelFixture.h"

#include <gmock/gmock.h>

#include <string>

namespace orvo::test {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr char kRemoteVideo[] = "u2:video:cam0";

// A joined channel whose transport refuses a message, as a session whose connection is gone or
// full does: whatever waited for the message's answer hears that none comes.
class RefusedSignalMessagesTest : public StreamChannelFixture {
protected:
    void SetUp() override {
        StreamChannelFixture::SetUp();
        publishCam0Defaults();
        heardBy(&heard);
    }

    RoomMessageRecorder heard;
};

} // namespace

// The rejoin's "joinRoom" goes nowhere: the line is given up as a lost one is, and the rejoin
// goes on on the next line.
TEST_F(RefusedSignalMessagesTest, ARejoinWhoseJoinRoomIsRefusedGoesOnOnTheNextLine) {
    join(false);
    loseLine();
    transport.refuseMessages("joinRoom", true);
    transport.connected();
    settle();
    transport.refuseMessages("joinRoom", false);
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    settle();
    ASSERT_EQ(transport.sessions().size(), 3u);
    EXPECT_EQ(transport.sessions().back().host, "10.1.0.1");
    rejoinWith("[0,{}]");
    EXPECT_EQ(channel->joinStep(), 2);
    EXPECT_EQ(heard.count("onRejoinChannelSuccess room1 u1"), 1u);
    EXPECT_EQ(heard.count("onConnectionLost"), 0u);
}

// A move the transport refused has failed, as one whose answer cannot be read: the application
// hears it and stays in its room, on its line.
TEST_F(RefusedSignalMessagesTest, ARefusedMoveIsHeardFailedAndTheChannelStaysInItsRoom) {
    join(false);
    transport.refuseMessages("joinOtherRoom", true);
    EXPECT_EQ(channel->joinOtherChannel("room2", ""), 0);
    settle();
    EXPECT_THAT(heard.messageTexts(), Contains("other room room2 -1"));
    EXPECT_EQ(heard.count("onError 1 join other channel failed"), 1u);
    EXPECT_EQ(channel->joinStep(), 2);
    EXPECT_EQ(transport.sessions().size(), 1u);

    // The next move goes out and is answered as any.
    transport.refuseMessages("joinOtherRoom", false);
    EXPECT_EQ(channel->joinOtherChannel("room2", ""), 0);
    settle();
    transport.ackTagged("joinOtherRoom", "room2", "[0,{}]");
    settle();
    EXPECT_THAT(heard.messageTexts(), Contains("other room room2 0"));
}

// A refused publication reads as a failed answer: the retry table publishes it again.
TEST_F(RefusedSignalMessagesTest, ARefusedPublicationFailsAndIsPublishedAgainByTheRetry) {
    join(true);
    transport.refuseMessages("publish", true);
    ASSERT_EQ(channel->publish("cam0"), 0);
    settle();
    EXPECT_THAT(publishTags(), IsEmpty());
    EXPECT_EQ(heard.count("onError 502 "), 2u);

    transport.refuseMessages("publish", false);
    time.tick(TimerTag::kRetry);
    settle();
    EXPECT_THAT(publishTags(), UnorderedElementsAre(kOwnVideo, kOwnAudio));
}

// A refused subscription owes no answer: the next subscription of the stream, after the
// application withdrew it, takes its own answer.
TEST_F(RefusedSignalMessagesTest, ARefusedSubscriptionOwesNoAnswer) {
    join(false);
    transport.refuseMessages("subscribe", true);
    notify("onAddStream", streamRecord("s1", "u2", kRemoteVideo));
    settle();
    transport.refuseMessages("subscribe", false);
    ASSERT_EQ(channel->unsubscribe(kRemoteVideo), 0);
    ASSERT_EQ(channel->subscribe(kRemoteVideo), 0);
    settle();
    media().journal().clear();
    transport.ackTagged("subscribe", "s1", "[0,true]");
    settle();
    EXPECT_THAT(calls("generateOffer"), Contains(testing::HasSubstr(kRemoteVideo)));
}

// A notice the transport refused waits for nothing: the room and its line go on as before.
TEST_F(RefusedSignalMessagesTest, ARefusedNoticeChangesNothing) {
    join(false);
    const size_t sent = transport.sent().size();
    transport.refuseMessages("sendChatMessage", true);
    EXPECT_EQ(channel->sendChatMsg("u2", "hi", nullptr), 0);
    settle();
    EXPECT_EQ(transport.sent().size(), sent);
    EXPECT_THAT(heard.textsStarting("onError"), IsEmpty());
    EXPECT_EQ(heard.count("onChannelConnectionState 1 2"), 0u);
    EXPECT_EQ(transport.sessions().size(), 1u);
    EXPECT_EQ(channel->joinStep(), 2);
}

} // namespace orvo::test
