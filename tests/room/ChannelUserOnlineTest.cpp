#include "tests/room/ChannelFixture.h"

using namespace orvo;
using namespace orvo::test;

namespace {

class ChannelUserOnlineTest : public ChannelFixture {};

} // namespace

// The users listed in the join answer and those a later notice announces reach the application
// the same way: a missing or empty channel of origin is a null text.
TEST_F(ChannelUserOnlineTest, UsersOfTheJoinListAndOfNoticesGiveTheirChannelOfOriginAlike) {
    start("127.0.0.236");
    lineA->setAckArgs("joinRoom", R"([0,{"userlist":[{"id":"u2"},)"
                                  R"({"id":"u3","fromChannelName":""},)"
                                  R"({"id":"u4","fromChannelName":"roomB","properties":{"a":1}}]}])");
    lineA->withholdAcks("joinRoom", false);
    joinConnected();
    ASSERT_TRUE(handler.waitFor("onMsgListEnd"));
    const MessageServer::Endpoint client = lineA->received()[0].client;
    lineA->notify(client, "participantJoined", R"([{"id":"u5"}])");
    lineA->notify(client, "participantJoined", R"([{"id":"u6","fromChannelName":""}])");
    lineA->notify(client, "participantJoined", R"([{"id":"u7","fromChannelName":"roomB"}])");

    for (const char* expected : {
             "onUserOnline u2||1|(null)",
             "onUserOnline u3||1|(null)",
             "onUserOnline u4|{\"a\":1}|1|roomB",
             "onUserOnline u5||0|(null)",
             "onUserOnline u6||0|(null)",
             "onUserOnline u7||0|roomB",
         })
        EXPECT_TRUE(handler.waitFor(expected)) << expected;
}
