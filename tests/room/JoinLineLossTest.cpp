/*
 * Plays the ways a first join can lose its line before the server acknowledges it, and checks that
 * each ends in one join or in one reported failure. A table row names a member function that
 * drives the fake transport and the manual clock by hand from the getconfig request on. The shared
 * test body then either finishes the join on the line the row expects or checks that the channel
 * gave up.
 */
#include "tests/room/FakeTransportChannel.h"

#include <ostream>
#include <string>
#include <vector>

using namespace orvo;
using namespace orvo::test;

namespace {

// Declared early because the row points to a member of the fixture, while the fixture's base class
// needs the row type.
class JoinLineLossTest;

// One way the first join loses its line; `loss` plays it from the join's getconfig request up
// to a line being connected again (or the join given up).
struct LineLossRow {
    const char* name;
    void (JoinLineLossTest::*loss)();
    // The line whose "joinRoom" is answered; empty: the join is given up instead.
    std::string joinedLine;
    // Reported on the way, besides the join or its failure.
    std::vector<std::string> alsoReported;
};

// The loss functions are public because the table takes their addresses outside the class.
class JoinLineLossTest : public FakeTransportChannel,
                         public ::testing::WithParamInterface<LineLossRow> {
public:
    void loseBeforeTheRoomCheckAnswer() {
        transport.failApi("504", 1);
        settle();
        answerRoomCheck(2);
    }
    // The refusal is lifted before the reconnect timer ticks, so the next attempt can open a
    // session.
    void loseBetweenTheRoomCheckAnswerAndJoinRoom() {
        transport.refuseSessions(true);
        answerRoomCheck();
        transport.refuseSessions(false);
        time.tick(IChannelTime::TimerTag::kReconnect);
        settle();
        endLeavePause();
    }
    void loseAfterJoinRoom() {
        answerRoomCheck();
        connectLine();
        transport.lose();
        settle();
        endLeavePause();
    }
    // An acknowledgement that can't be parsed has the effect of a lost line: the join moves on to
    // 10.1.0.2.
    void answerJoinRoomUnreadably() {
        answerRoomCheck();
        connectLine();
        transport.ack("joinRoom", "[0, {not json");
        settle();
        endLeavePause();
    }
    // There is no connectLine() here: the room check answer is enough for the channel to try
    // "joinRoom" and be refused. The refusal ends before the pause does, so the next line can
    // carry the message.
    void refuseJoinRoomOnce() {
        transport.refuseMessages("joinRoom", true);
        answerRoomCheck();
        transport.refuseMessages("joinRoom", false);
        endLeavePause();
    }
    // The refusal stays on, so the second line fails as well, this time with the window run out,
    // and the join is given up.
    void refuseJoinRoomUntilTheWindowCloses() {
        transport.refuseMessages("joinRoom", true);
        answerRoomCheck();
        outlastWindow();
        endLeavePause();
        connectLine();
        endLeavePause();
    }
    void loseAfterJoinRoomUntilTheWindowCloses() {
        loseAfterJoinRoom();
        connectLine();
        // The time must pass before the second loss, because it is that loss which finds the
        // window closed.
        outlastWindow();
        transport.lose();
        settle();
        endLeavePause();
    }

protected:
    // The leave that ends a line runs out its pause: the next line is being connected.
    void endLeavePause() {
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        settle();
    }
    void answerRoomCheck(uint32_t attempts = 0) {
        transport.answerApi(twoLines(), attempts);
        settle();
    }
    void connectLine() {
        transport.connected();
        settle();
    }
    // The outage began long enough ago for the next loss to close the reconnection window.
    void outlastWindow() { time.advance(OrvoChannelImpl::kReconnectWindowMs + 1); }
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const LineLossRow& row, std::ostream* os) { *os << row.name; }

const LineLossRow kRows[] = {
    {"LostBeforeTheRoomCheckAnswer", &JoinLineLossTest::loseBeforeTheRoomCheckAnswer,
     "10.1.0.1", {"onError 1 http request failed"}},
    {"LostBetweenTheRoomCheckAnswerAndJoinRoom",
     &JoinLineLossTest::loseBetweenTheRoomCheckAnswerAndJoinRoom, "10.1.0.2",
     {"onChannelConnectionState 1 2"}},
    {"LostAfterJoinRoomBeforeItsAcknowledgement", &JoinLineLossTest::loseAfterJoinRoom,
     "10.1.0.2", {"onChannelConnectionState 1 2"}},
    {"UnreadableAcknowledgement", &JoinLineLossTest::answerJoinRoomUnreadably, "10.1.0.2",
     {"onChannelConnectionState 1 2"}},
    {"JoinRoomRefusedByTheTransport", &JoinLineLossTest::refuseJoinRoomOnce, "10.1.0.2",
     {"onChannelConnectionState 1 2"}},
    {"JoinRoomRefusedOnEveryLineUntilTheWindowCloses",
     &JoinLineLossTest::refuseJoinRoomUntilTheWindowCloses, "",
     {"onChannelConnectionState 1 2", "onChannelConnectionState 1 5"}},
    {"LostAfterJoinRoomOnEveryLineUntilTheWindowCloses",
     &JoinLineLossTest::loseAfterJoinRoomUntilTheWindowCloses, "",
     {"onChannelConnectionState 1 2", "onChannelConnectionState 1 5"}},
};

} // namespace

// The extra reports are checked with "at least once", while the outcome itself must be heard
// exactly once.
TEST_P(JoinLineLossTest, EndsInTheJoinOrInItsReportedFailure) {
    const LineLossRow& row = GetParam();
    JoinChannelOptions options;
    channel->joinChannel("tok", nullptr, "u1", &options);
    drain();
    (this->*row.loss)();
    for (const std::string& text : row.alsoReported)
        EXPECT_GE(handler.count(text), 1u) << text;
    // The channel may have gone through several lines, but to the application this is still its
    // first join.
    EXPECT_EQ(handler.count("onRejoinChannelSuccess room1 u1"), 0u);
    if (row.joinedLine.empty()) {
        EXPECT_EQ(channel->joinStep(), 0);
        EXPECT_EQ(handler.count("onJoinChannelSuccess room1 u1"), 0u);
        EXPECT_EQ(handler.count("onChannelConnectionState 5 4"), 1u);
        EXPECT_EQ(handler.count("onConnectionLost"), 1u);
        // Nothing may follow the final report.
        EXPECT_EQ(handler.texts().back(), "onConnectionLost");
        return;
    }
    // The line the join went on to: connected, it carries "joinRoom", whose answer joins.
    ASSERT_FALSE(transport.sessions().empty());
    EXPECT_EQ(transport.sessions().back().host, row.joinedLine);
    connectLine();
    ASSERT_FALSE(transport.sentEvents().empty());
    ASSERT_EQ(transport.sentEvents().back(), "joinRoom");
    // Step 2 is reached through the acknowledgement, not by sending "joinRoom".
    EXPECT_NE(channel->joinStep(), 2);
    transport.ack("joinRoom", "[0,{}]");
    drain();
    EXPECT_EQ(channel->joinStep(), 2);
    EXPECT_EQ(handler.count("onJoinChannelSuccess room1 u1"), 1u);
    EXPECT_EQ(handler.count("onConnectionLost"), 0u);
}

INSTANTIATE_TEST_SUITE_P(FirstJoin, JoinLineLossTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<LineLossRow>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });
