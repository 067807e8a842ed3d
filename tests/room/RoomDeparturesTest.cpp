#include "room/ChannelErrors.h"
#include "tests/room/RoomMessageRecorder.h"
#include "tests/room/StreamChannelFixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAreArray;

namespace {

// Joined as u1 to room1, where u2 publishes a camera and u3 a screen, and the server echoes u1's
// own camera (never told to the application).
class RoomDeparturesTest : public StreamChannelFixture {
protected:
    static std::string room(const std::vector<std::string>& users,
                            const std::vector<std::string>& streams) {
        std::string text = R"([0, {"userlist":[)";
        for (size_t i = 0; i < users.size(); ++i)
            text += (i ? "," : "") + std::string(R"({"id":")") + users[i] + R"("})";
        text += R"(],"roominfo":{"streams":[)";
        for (size_t i = 0; i < streams.size(); ++i)
            text += (i ? "," : "") + streams[i];
        return text + "]}}]";
    }

    static std::string firstRoom() {
        return room({"u2", "u3"}, {streamRecord("s1", "u2", "u2:video:cam"),
                                   streamRecord("s2", "u3", "u3:screen:desk"),
                                   streamRecord("s3", "u1", "u1:video:cam")});
    }

    // Moved into room2, where u4 publishes a camera.
    void movedIntoRoom2(const char* options) {
        ASSERT_EQ(channel->joinOtherChannel("room2", options), 0);
        drain();
        transport.ackTagged("joinOtherRoom", "room2",
                            room({"u4"}, {streamRecord("s9", "u4", "u4:video:cam")}));
        drain();
    }

    // The users and streams heard of since the last clear.
    std::vector<std::string> roster() const { return handler.textsStarting("onUser"); }
};

// Records like RoomEventRecorder and leaves the room from the first onUserUnpublished.
class LeaveOnFirstDeparture : public RoomEventRecorder {
public:
    void onUserUnpublished(const char* uid, int mediaType, const char* connectionId) override {
        RoomEventRecorder::onUserUnpublished(uid, mediaType, connectionId);
        if (channel) {
            channel->leaveChannel();
            channel = nullptr;
        }
    }

    OrvoChannelImpl* channel = nullptr;
};

} // namespace

// A move into another room, or back home, leaves the old room's members behind: their streams
// are reported unpublished and the users offline before the new room's lists, and nothing of
// the old room can be subscribed any more. A refused move keeps the room as it was.
TEST_F(RoomDeparturesTest, AMoveToAnotherRoomReportsTheMembersLeftBehind) {
    const std::vector<std::string> leftBehind = {
        "onUserUnpublished u2 3 u2:video:cam", "onUserUnpublished u3 6 u3:screen:desk",
        "onUserOffline u2 0", "onUserOffline u3 0"};
    std::vector<std::string> intoRoom2 = leftBehind;
    intoRoom2.push_back("onUserOnline u4||1|(null)");
    intoRoom2.push_back("onUserPublished u4 3 u4:video:cam");
    const struct {
        const char* what;
        bool home;  // leaveOtherChannel, answered under the own id
        std::string ack;
        std::vector<std::string> heard;
        size_t usersAfter;
        size_t streamsAfter;
        int oldStreamSubscribe;
    } rows[] = {
        {"into room2", false, room({"u4"}, {streamRecord("s9", "u4", "u4:video:cam")}),
         intoRoom2, 1, 1, kOrvoFailed},
        {"back home to an empty room", true, "[0, {}]", leftBehind, 0, 0, kOrvoFailed},
        {"refused", false, R"([9, "no"])", {}, 2, 3, kOrvoOk},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        join(false, firstRoom());
        ASSERT_EQ(channel->remoteUserCount(), 2u);
        handler.clear();
        const int sent =
            row.home ? channel->leaveOtherChannel("") : channel->joinOtherChannel("room2", "");
        ASSERT_EQ(sent, 0);
        drain();
        transport.ackTagged("joinOtherRoom", row.home ? "room1" : "room2", row.ack);
        drain();
        EXPECT_THAT(roster(), ElementsAreArray(row.heard));
        EXPECT_EQ(channel->remoteUserCount(), row.usersAfter);
        EXPECT_EQ(channel->streamCount(), row.streamsAfter);
        EXPECT_EQ(channel->subscribe("u2:video:cam"), row.oldStreamSubscribe);
        leaveRoom();
    }
}

// The rejoin's answer lists the room again, as a join's does; whoever left while the line was
// down (over one loss or two before the rejoin completed) is then reported gone, after the
// answer's own lists. Those still there hear nothing beyond the lists.
TEST_F(RoomDeparturesTest, ARejoinReportsWhoLeftWhileTheLineWasDown) {
    const struct {
        const char* what;
        int losses;
        std::string rejoinAck;
        std::vector<std::string> heard;
    } rows[] = {
        {"a user and its stream gone", 1,
         room({"u2"}, {streamRecord("s1", "u2", "u2:video:cam")}),
         {"onUserOnline u2||1|(null)", "onUserPublished u2 3 u2:video:cam",
          "onUserUnpublished u3 6 u3:screen:desk", "onUserOffline u3 0"}},
        {"everyone still there, streams under new ids", 1,
         room({"u3", "u2"}, {streamRecord("s7", "u3", "u3:screen:desk"),
                             streamRecord("s8", "u2", "u2:video:cam")}),
         {"onUserOnline u3||1|(null)", "onUserOnline u2||1|(null)",
          "onUserPublished u3 6 u3:screen:desk", "onUserPublished u2 3 u2:video:cam"}},
        {"a stream withdrawn, its user still there", 1,
         room({"u2", "u3"}, {streamRecord("s1", "u2", "u2:video:cam")}),
         {"onUserOnline u2||1|(null)", "onUserOnline u3||1|(null)",
          "onUserPublished u2 3 u2:video:cam", "onUserUnpublished u3 6 u3:screen:desk"}},
        {"the room emptied, the next line lost too", 2, "[0, {}]",
         {"onUserUnpublished u2 3 u2:video:cam", "onUserUnpublished u3 6 u3:screen:desk",
          "onUserOffline u2 0", "onUserOffline u3 0"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        join(false, firstRoom());
        handler.clear();
        loseLine();
        for (int loss = 1; loss < row.losses; ++loss) {
            transport.connected();
            drain();
            loseLine();
        }
        EXPECT_THAT(roster(), ::testing::IsEmpty());
        rejoinWith(row.rejoinAck);
        ASSERT_EQ(handler.count("onRejoinChannelSuccess room1 u1"), 1u);
        EXPECT_THAT(roster(), ElementsAreArray(row.heard));
        leaveRoom();
    }
}

// A rejoin goes back into the channel's own room; an application moved into room2 is moved
// there again (with the option it gave), hears no lists before that move's answer, and hears of
// the move only if it fails: then it is home, hears the home room's lists and whoever stayed
// behind in room2 gone, and the next rejoin stays home.
TEST_F(RoomDeparturesTest, ARejoinMovesBackIntoTheRoomTheApplicationWasIn) {
    const struct {
        const char* what;
        std::string moveBackAck;
        std::vector<std::string> heard;
        std::vector<std::string> moveResults;
        size_t failureErrors;
        size_t movesOnNextLoss;
    } rows[] = {
        {"moved back, u4 gone meanwhile", room({"u5"}, {}),
         {"onUserOnline u5||1|(null)", "onUserUnpublished u4 3 u4:video:cam",
          "onUserOffline u4 0"},
         {"other room room2 0"}, 0, 1},
        {"refused", R"([9, "no"])",
         {"onUserOnline u2||1|(null)", "onUserPublished u2 3 u2:video:cam",
          "onUserUnpublished u4 3 u4:video:cam", "onUserOffline u4 0"},
         {"other room room2 0", "other room room2 9"}, 1, 0},
        {"unreadable", "[0,", {"onUserOnline u2||1|(null)", "onUserPublished u2 3 u2:video:cam",
          "onUserUnpublished u4 3 u4:video:cam", "onUserOffline u4 0"},
         {"other room room2 0", "other room room2 -1"}, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        RoomMessageRecorder heard;
        heardBy(&heard);
        join(false, "[0, {}]");
        const size_t movesBefore = argsOf("joinOtherRoom").size();
        const auto movesSent = [&] {
            const std::vector<std::string> all = argsOf("joinOtherRoom");
            return std::vector<std::string>(all.begin() + movesBefore, all.end());
        };
        movedIntoRoom2(R"({"k":1})");
        ASSERT_EQ(channel->remoteUserCount(), 1u);
        heard.clear();
        loseLine();
        rejoinWith(room({"u2"}, {streamRecord("s1", "u2", "u2:video:cam")}));
        ASSERT_EQ(heard.count("onRejoinChannelSuccess room1 u1"), 1u);
        EXPECT_THAT(movesSent(),
                    ElementsAreArray({R"(["room2", {"k":1}])", R"(["room2", {"k":1}])"}));
        EXPECT_THAT(heard.textsStarting("onUser"), ::testing::IsEmpty());
        transport.ackTagged("joinOtherRoom", "room2", row.moveBackAck);
        drain();
        EXPECT_THAT(heard.textsStarting("onUser"), ElementsAreArray(row.heard));
        EXPECT_THAT(heard.messageTexts(), ElementsAreArray(row.moveResults));
        EXPECT_EQ(heard.count("onError 1 join other channel failed"), row.failureErrors);
        loseLine();
        rejoinWith("[0, {}]");
        EXPECT_EQ(movesSent().size(), 2 + row.movesOnNextLoss);
        leaveRoom();
        heardBy(&handler);
    }
}

// Between the rejoin's answer and the answer of the move back, the own room's notices (users,
// streams, chat) are about a room the application is not in: once moved back they are dropped
// and it hears only room2's lists; refused, it hears the home room's lists and then each notice
// in the order it came, so its view of the home room is whole.
TEST_F(RoomDeparturesTest, TheHomeRoomsNoticesDuringTheMoveBackAreHeldUntilItsAnswer) {
    const struct {
        const char* what;
        std::string moveBackAck;
        std::vector<std::string> heard;
        std::vector<std::string> messages;
        size_t usersAfter;
        size_t streamsAfter;
    } rows[] = {
        {"moved back", room({"u5"}, {}),
         {"onUserOnline u5||1|(null)", "onUserUnpublished u4 3 u4:video:cam",
          "onUserOffline u4 0"},
         {"other room room2 0"}, 1, 0},
        {"refused", R"([9, "no"])",
         {"onUserOnline u2||1|(null)", "onUserPublished u2 3 u2:video:cam",
          "onUserUnpublished u4 3 u4:video:cam", "onUserOffline u4 0",
          "onUserOnline u6||0|(null)", "onUserPublished u6 3 u6:video:cam",
          "onUserUnpublished u2 3 u2:video:cam", "onUserOffline u2 0"},
         {"other room room2 0", "other room room2 9", "chat u6|hi|null"}, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        RoomMessageRecorder heard;
        heardBy(&heard);
        join(false, "[0, {}]");
        movedIntoRoom2("");
        loseLine();
        rejoinWith(room({"u2"}, {streamRecord("s1", "u2", "u2:video:cam")}));
        heard.clear();
        const size_t messagesBefore = heard.messageTexts().size();
        notify("participantJoined", R"({"id":"u6"})");
        notify("onAddStream", streamRecord("s6", "u6", "u6:video:cam"));
        notify("sendChatMessage", R"({"fromID":"u6","msg":"hi"})");
        notify("onRemoveStream", R"({"id":"s1"})");
        transport.notify("participantLeft", R"(["u2", "room1", 0])");
        drain();
        EXPECT_THAT(heard.texts(), ::testing::IsEmpty());
        EXPECT_EQ(heard.messageTexts().size(), messagesBefore);
        transport.ackTagged("joinOtherRoom", "room2", row.moveBackAck);
        drain();
        EXPECT_THAT(heard.textsStarting("onUser"), ElementsAreArray(row.heard));
        EXPECT_THAT(heard.messageTexts(), ElementsAreArray(row.messages));
        EXPECT_EQ(channel->remoteUserCount(), row.usersAfter);
        EXPECT_EQ(channel->streamCount(), row.streamsAfter);
        leaveRoom();
        heardBy(&handler);
    }
}

// A leave by the application during the outage, or a rejoin the server refuses, ends the room
// the application was told of: the next join reports nobody gone.
TEST_F(RoomDeparturesTest, WhatEndsTheRoomDuringAnOutageForgetsItsRoster) {
    const struct {
        const char* what;
        bool refusedRejoin;
    } rows[] = {{"left by the application", false}, {"rejoin refused", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        join(false, firstRoom());
        loseLine();
        if (row.refusedRejoin) {
            rejoinWith("[7]");
            time.advance(OrvoChannelImpl::kLeavePauseMs);
            drain();
            ASSERT_EQ(handler.count("onConnectionLost"), 1u);
        }
        leaveRoom();
        handler.clear();
        join(false, "[0, {}]");
        ASSERT_EQ(handler.count("onJoinChannelSuccess room1 u1"), 1u);
        EXPECT_THAT(roster(), ::testing::IsEmpty());
        leaveRoom();
        handler.clear();
    }
}

// A leave from inside a departure's callback ends the reports there, and nothing of the new
// room, or of the rejoin's answer, follows: the application left.
TEST_F(RoomDeparturesTest, ALeaveFromADeparturesCallbackEndsTheReports) {
    const struct {
        const char* what;
        bool rejoin;  // else a move into room2
        std::vector<std::string> heard;
    } rows[] = {
        {"move", false, {"onUserUnpublished u2 3 u2:video:cam"}},
        // The rejoin's own lists come first.
        {"rejoin", true,
         {"onUserOnline u4||1|(null)", "onUserPublished u4 3 u4:video:cam",
          "onUserUnpublished u2 3 u2:video:cam"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        LeaveOnFirstDeparture leaving;
        leaving.channel = channel;
        heardBy(&leaving);
        join(false, firstRoom());
        leaving.clear();
        const std::string nextRoom = room({"u4"}, {streamRecord("s9", "u4", "u4:video:cam")});
        if (row.rejoin) {
            loseLine();
            rejoinWith(nextRoom);
        } else {
            ASSERT_EQ(channel->joinOtherChannel("room2", ""), 0);
            drain();
            transport.ackTagged("joinOtherRoom", "room2", nextRoom);
            drain();
        }
        const std::vector<std::string> sent = transport.sentEvents();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        EXPECT_THAT(leaving.textsStarting("onUser"), ElementsAreArray(row.heard));
        EXPECT_EQ(leaving.count("onMsgListEnd"), 0u);
        EXPECT_EQ(leaving.texts().back(), "onLeaveChannel");
        EXPECT_EQ(sent.back(), "leaveRoom");
        EXPECT_EQ(channel->remoteUserCount(), 0u);
        heardBy(&handler);
    }
}
