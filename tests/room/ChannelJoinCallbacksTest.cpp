#include "tests/room/ChannelFixture.h"

#include <gmock/gmock.h>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;

namespace {

class ChannelJoinCallbacksTest : public ChannelFixture {
protected:
    // Joins on lineA; the getconfig answer carries `answerExtra`, the join answer `ackArgs`.
    void joinAnswered(const std::string& answerExtra, const std::string& ackArgs) {
        lineA->setAckArgs("joinRoom", ackArgs);
        lineA->withholdAcks("joinRoom", false);
        api->script(kGetConfigPath, {okAnswer(getConfigBody({lineJson(loopback_, lineA->port())},
                                                            answerExtra))});
        join();
        ASSERT_TRUE(handler.waitFor("onMsgListEnd"));
    }

    // The events after the connection states, as "<text>" for the engine form and
    // "channel: <text>" for the channel form.
    std::vector<std::string> joinEvents() const {
        std::vector<std::string> texts;
        for (const RoomEventRecorder::Event& event : handler.events())
            if (event.text.rfind("onChannelConnectionState", 0) != 0)
                texts.push_back((event.channel ? "channel: " : "") + event.text);
        return texts;
    }
};

constexpr char kDocAddress[] = R"(,"doc_addr":{"url":"doc.test"})";
// 2^32 + 7: only the low 32 bits reach the application.
constexpr char kServerTimeAck[] = R"([0,{"currServerTs":4294967303}])";

} // namespace

// The join signature of the getconfig answer ("sign-secret") is never handed out: the join
// information carries the document address and the serial id.
TEST_F(ChannelJoinCallbacksTest, TheDefaultChannelReportsServerTimeThenTheDocumentAddress) {
    start("127.0.0.236");
    ASSERT_NO_FATAL_FAILURE(joinAnswered(kDocAddress, kServerTimeAck));
    EXPECT_THAT(joinEvents(),
                ElementsAre("onJoinChannelSuccess room1 u1", "onServerTimestamp 7",
                            R"(onJoinSignalInfo {"url":"doc.test"}|s1)", "onMsgListEnd"));
}

// A channel of the application's own has no server-time callback; the join information still
// goes to the engine handler.
TEST_F(ChannelJoinCallbacksTest, AnOwnChannelReportsNoServerTimeAndTheJoinInfoToTheEngine) {
    start("127.0.0.237", false);
    ASSERT_NO_FATAL_FAILURE(joinAnswered("", kServerTimeAck));
    EXPECT_THAT(joinEvents(), ElementsAre("channel: onJoinChannelSuccess room1 u1",
                                          "onJoinSignalInfo |s1", "channel: onMsgListEnd"));
}

// The users listed in the join answer and those a later notice announces reach the application
// the same way: a missing or empty channel of origin is a null text.
TEST_F(ChannelJoinCallbacksTest, UsersOfTheJoinListAndOfNoticesGiveTheirChannelOfOriginAlike) {
    start("127.0.0.238");
    ASSERT_NO_FATAL_FAILURE(
        joinAnswered("", R"([0,{"userlist":[{"id":"u2"},)"
                         R"({"id":"u3","fromChannelName":""},)"
                         R"({"id":"u4","fromChannelName":"roomB","properties":{"a":1}}]}])"));
    const MessageServer::Endpoint client = lineA->received()[0].client;
    lineA->notify(client, "participantJoined", R"([{"id":"u5"}])");
    lineA->notify(client, "participantJoined", R"([{"id":"u6","fromChannelName":""}])");
    lineA->notify(client, "participantJoined", R"([{"id":"u7","fromChannelName":"roomB"}])");
    ASSERT_TRUE(handler.waitFor("onUserOnline u7||0|roomB"));
    EXPECT_THAT(handler.textsStarting("onUserOnline"),
                ElementsAre("onUserOnline u2||1|(null)", "onUserOnline u3||1|(null)",
                            R"(onUserOnline u4|{"a":1}|1|roomB)", "onUserOnline u5||0|(null)",
                            "onUserOnline u6||0|(null)", "onUserOnline u7||0|roomB"));
}
