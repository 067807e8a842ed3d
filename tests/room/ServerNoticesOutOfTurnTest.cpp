// What the server sends out of the usual turn: notices about streams of the other direction,
// announcements in an unexpected order, and the local user named among the room's members.
#include "tests/room/StreamChannelFixture.h"

#include <gmock/gmock.h>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class ServerNoticesOutOfTurnTest : public StreamChannelFixture {};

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
