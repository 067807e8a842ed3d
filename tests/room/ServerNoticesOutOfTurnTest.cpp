// What the server sends out of the usual turn: notices about streams of the other direction,
// announcements in an unexpected order, the local user named among the room's members, what
// follows an eviction, and answers a lost line never brought.
#include "room/ChannelErrors.h"
#include "tests/room/RoomMessageRecorder.h"
#include "tests/room/StreamChannelFixture.h"

#include <gmock/gmock.h>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class ServerNoticesOutOfTurnTest : public StreamChannelFixture {};

// Leaves the default channel as the engine does on an eviction: posted to the engine thread.
class PostedLeaveOwner : public FakeChannelOwner {
public:
    PostedLeaveOwner(Thread& thread, OrvoChannelImpl* channel)
        : thread_(thread), channel_(channel) {}
    void leaveDefaultChannel() override {
        thread_.PostTask([channel = channel_] { channel->leaveChannel(); });
    }

private:
    Thread& thread_;
    OrvoChannelImpl* channel_;
};

} // namespace

// "publish_failed" is about a stream this channel publishes, "subscribe_failed" about one it
// receives: a notice that names a stream of the other side leaves it as it is (before, it
// unpublished another member's stream and forgot it unreported, or unsubscribed and published
// again the own one).
TEST_F(ServerNoticesOutOfTurnTest, AStreamFailureOfTheOtherSideChangesNothing) {
    const struct {
        const char* name;
        const char* event;
        const char* streamId;
    } rows[] = {
        {"a publication failure named after another member's stream", "publish_failed", "s2"},
        {"a subscription failure named after the own stream", "subscribe_failed", "s1"},
    };
    for (const auto& row : rows) {
        join(false);
        ASSERT_EQ(channel->publish("cam0"), 0);
        transport.ackTagged("publish", "u1:audio:audio", R"([0,"s1"])");
        notify("onAddStream", streamRecord("s2", "u2", "u2:video:cam0"));
        transport.ackTagged("subscribe", "s2", "[0,true]");
        drain();
        const size_t sent = transport.sent().size();
        media().journal().clear();
        handler.clear();

        notify(row.event, std::string(R"({"streamId":")") + row.streamId +
                              R"(","forceDisconnect":true})");
        time.tick(TimerTag::kRetry);
        drain();
        EXPECT_EQ(transport.sent().size(), sent) << row.name;
        EXPECT_THAT(calls("closeConnection"), IsEmpty()) << row.name;
        EXPECT_THAT(calls("closePublishConnection"), IsEmpty()) << row.name;
        onEngine([&] {
            EXPECT_EQ(channel->streamCount(), 2u) << row.name;
            EXPECT_TRUE(channel->isTrackedPublication("u1:audio:audio")) << row.name;
        });

        // The member's stream is still known: its withdrawal is reported.
        notify("onRemoveStream", R"({"id":"s2"})");
        EXPECT_THAT(handler.texts(), ::testing::Contains("onUserUnpublished u2 3 u2:video:cam0"))
            << row.name;
        leaveRoom();
    }
}

// The local user is no remote user of its own room, and an empty id names nobody: the join
// answer's list and the live notices leave both out of the table and the callbacks (before,
// the application heard itself come online and go offline).
TEST_F(ServerNoticesOutOfTurnTest, TheLocalUserAndAnEmptyIdAreNoRemoteUsers) {
    join(false, R"([0,{"userlist":[{"id":"u1"},{"id":""},{"id":"u2"}]}])");
    auto userEvents = [this] {
        std::vector<std::string> heard;
        for (const std::string& text : handler.texts())
            if (text.rfind("onUser", 0) == 0)
                heard.push_back(text);
        handler.clear();
        return heard;
    };
    EXPECT_THAT(userEvents(), ElementsAre(::testing::StartsWith("onUserOnline u2|")));
    const struct {
        const char* event;
        const char* args;
        std::vector<std::string> heard;
    } rows[] = {
        {"participantJoined", R"([{"id":"u1"}])", {}},
        {"participantLeft", R"(["u1","room1",1])", {}},
        {"participantLeft", R"(["","room1",1])", {}},
        {"participantJoined", R"([{"id":"u3"}])", {"onUserOnline u3||0|(null)"}},
        {"participantLeft", R"(["u2","room1",1])", {"onUserOffline u2 1"}},
    };
    for (const auto& row : rows) {
        transport.notify(row.event, row.args);
        drain();
        EXPECT_EQ(userEvents(), row.heard) << row.event << " " << row.args;
    }
    EXPECT_EQ(channel->remoteUserCount(), 1u);
}

// A member's connection carries one stream. When the server announces a new stream id for it
// before it removes the old one (the member published again while its old session lingered),
// the new stream takes the old one's place: it is the one subscribed, and the old one's removal
// when it comes changes nothing. Before, the new announcement subscribed the old stream id
// (the smaller one), and the late removal closed the live connection, unsubscribed and reported
// the stream gone.
TEST_F(ServerNoticesOutOfTurnTest, ANewStreamOfAConnectionTakesTheOldOnesPlace) {
    // The new id "s9" sorts after the old "s10".
    join(false, std::string(R"([0,{"roominfo":{"streams":[)") +
                    streamRecord("s10", "u2", "u2:video:cam0") + "]}}]");
    transport.ackTagged("subscribe", "s10", "[0,true]");
    drain();
    handler.clear();
    const size_t subscribes = argsOf("subscribe").size();

    notify("onAddStream", streamRecord("s9", "u2", "u2:video:cam0"));
    ASSERT_EQ(argsOf("subscribe").size(), subscribes + 1);
    EXPECT_EQ(argsOf("subscribe").back(), R"([{"streamId":"s9","superversion":1}, ""])");
    EXPECT_THAT(handler.texts(), ElementsAre("onUserPublished u2 3 u2:video:cam0"));
    transport.ackTagged("subscribe", "s9", "[0,true]");
    drain();
    handler.clear();
    media().journal().clear();
    const size_t sent = transport.sent().size();

    notify("onRemoveStream", R"({"id":"s10"})");
    EXPECT_EQ(transport.sent().size(), sent);
    EXPECT_THAT(calls("closeConnection"), IsEmpty());
    EXPECT_THAT(handler.texts(), IsEmpty());
    onEngine([&] { EXPECT_EQ(channel->streamCount(), 1u); });

    notify("onRemoveStream", R"({"id":"s9"})");
    EXPECT_THAT(argsOf("unsubscribe"), ElementsAre(R"(["s9", {"reason":0}])"));
    EXPECT_THAT(calls("closeConnection"), ElementsAre("closeConnection(u2:video:cam0)"));
    EXPECT_THAT(handler.texts(), ::testing::Contains("onUserUnpublished u2 3 u2:video:cam0"));
    onEngine([&] { EXPECT_EQ(channel->streamCount(), 0u); });
}

// Once the server has evicted the local user from the default channel, what it sent behind the
// eviction, before the engine's leave runs, belongs to no room of the application's: a second
// eviction raises no second onLeaveChannel, a stream or a user announced is not recorded,
// subscribed or reported, and an answer to a publication starts no connection.
TEST_F(ServerNoticesOutOfTurnTest, NothingAfterAnEvictionOfTheDefaultChannelIsActedOn) {
    join(false);
    ASSERT_EQ(channel->publish("cam0"), 0);
    PostedLeaveOwner leaving(engineThread, channel);
    channel->setChannelOwner(&leaving);
    handler.clear();
    media().journal().clear();
    const size_t subscribes = argsOf("subscribe").size();

    transport.notify("participantEvicted", R"([{"reason":3}])");
    transport.notify("participantEvicted", R"([{"reason":3}])");
    transport.notify("onAddStream", "[" + streamRecord("s5", "u2", "u2:video:cam0") + "]");
    transport.notify("participantJoined", R"([{"id":"u3"}])");
    transport.ackTagged("publish", "u1:audio:audio", R"([0,"s1"])");
    drain();
    drain();
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    EXPECT_THAT(handler.texts(), ElementsAre("onLeaveChannel"));
    EXPECT_EQ(argsOf("subscribe").size(), subscribes);
    EXPECT_THAT(calls("generateOffer"), IsEmpty());
    EXPECT_EQ(channel->joinStep(), 0);
    channel->setChannelOwner(&owner);
}

// A move into another room, or back home, that the line lost before its answer came is
// answered as failed once the channel is on its way back into its own room; a move answered
// before the loss is not answered again, and a leave of the application's forgets the move
// (before, the application never heard of a move in flight again).
TEST_F(ServerNoticesOutOfTurnTest, AMoveTheLostLineNeverAnsweredFails) {
    RoomMessageRecorder recorder;
    heardBy(&recorder);
    join(false);
    ASSERT_EQ(channel->joinOtherChannel("room2", ""), 0);
    drain();
    transport.ackTagged("joinOtherRoom", "room2", "[0,{}]");
    ASSERT_TRUE(recorder.waitForMessage("other room room2 0"));
    ASSERT_EQ(channel->leaveOtherChannel(""), 0);
    drain();

    loseLine();
    rejoinWith("[0,{}]");
    ASSERT_TRUE(recorder.waitFor("onRejoinChannelSuccess room1 u1"));
    EXPECT_THAT(recorder.messageTexts(), ElementsAre("other room room2 0", "other room room1 -1"));
    EXPECT_EQ(recorder.count(std::string("onError 1 ") + kJoinOtherChannelFailedMessage), 1u);

    ASSERT_EQ(channel->joinOtherChannel("room2", ""), 0);
    drain();
    leaveRoom();
    EXPECT_THAT(recorder.messageTexts(), ElementsAre("other room room2 0", "other room room1 -1"));
    heardBy(&handler);
}
