#include "common/StringUtils.h"
#include "room/channel/playback/LibraryFiles.h"
#include "tests/room/StreamChannelFixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

namespace orvo::test {
namespace {

constexpr char kScreen[] = "u1:screen:screen";
constexpr char kMovie[] = "/films/long.mp4";
constexpr char kUrl[] = "lib/clip.mp4";
constexpr char kTarget[] = R"(["u7"])";
// Long enough that no movie of these tests plays to its end on its own.
constexpr int64_t kMovieMs = 600000;

// The screen, a movie and a library file of u1 across line losses: the media engine goes on
// capturing and playing through the reconnection's leave, the server forgets every stream of
// the lost session.
class RejoinSourcesTest : public StreamChannelFixture {
protected:
    const std::string movieKey = hashString(kMovie);
    const std::string movie = "u1:file:" + movieKey;
    const std::string file = LibraryFiles::fileConnectionId("u1", kUrl);

    void shareScreen() {
        const ScreenCaptureParameters any;
        ASSERT_EQ(channel->startScreenCaptureByDisplayId(1, &any), 0);
        drain();
    }
    // The movie plays and the media engine publishes it, as its player asks for at the start.
    void playMovie() {
        media().setMediaFileDuration(kMovie, kMovieMs);
        ASSERT_EQ(channel->startPlayMovie(kMovie, false, false, false, ""), 0);
        channel->onMoviePublish("any", movieKey, true, R"({"title":"film"})");
        drain();
    }
    void playFile() { ASSERT_EQ(channel->playAVFileFromLibrary(kUrl, R"({"title":"clip"})"), 0); }
    // Joined, with the file playing as stream s1 (not yet announced).
    void joinPlayingFile() {
        join(false);
        ASSERT_NO_FATAL_FAILURE(playFile());
        transport.ackTagged("publish", file, R"([0,"s1"])");
        drain();
    }

    // The argument texts of every "publish" of the connection, in order.
    std::vector<std::string> publishesOf(const std::string& connection) const {
        std::vector<std::string> bodies;
        for (const FakeRoomTransport::SentMessage& sent : transport.sent())
            if (sent.message.event == "publish" && sent.message.userText == connection)
                bodies.push_back(sent.message.args);
        return bodies;
    }

    // The line is lost (or the server forces a reconnection) and the room joined again.
    void loseAndRejoin(bool forced = false) {
        handler.clear();
        if (forced)
            forceReconnect();
        else
            loseLine();
        rejoinWith("[0,{}]");
        ASSERT_TRUE(handler.waitFor("onRejoinChannelSuccess room1 u1"));
    }
};

} // namespace

// What goes on through the line loss is published again after the rejoin, under its own
// connection, with the stream information it was published with and the target the
// application gave it since; the screen is still shared. Again after a reconnection the server
// forces. The application's leave forgets all of it: the next join publishes nothing of before.
TEST_F(RejoinSourcesTest, WhatGoesOnThroughALineLossIsPublishedAgainWithItsTarget) {
    join(false);
    ASSERT_NO_FATAL_FAILURE(shareScreen());
    ASSERT_NO_FATAL_FAILURE(playMovie());
    ASSERT_NO_FATAL_FAILURE(playFile());
    const std::vector<std::string> connections = {kScreen, movie, file};
    for (const std::string& connection : connections)
        transport.ackTagged("publish", connection, R"([0,"s-)" + connection + R"("])");
    drain();
    EXPECT_EQ(channel->setPublishToID("screen", kTarget), 0);
    EXPECT_EQ(channel->setPublishToID(movieKey.c_str(), kTarget), 0);
    EXPECT_EQ(channel->setAVFileFromLibraryToID(kUrl, kTarget, "u1"), 0);
    std::vector<std::string> expected;
    for (const std::string& connection : connections) {
        ASSERT_EQ(publishesOf(connection).size(), 1u) << connection;
        std::string body = publishesOf(connection)[0];
        replaceAll(body, R"("superversion":1,)", R"("superversion":1,"toID":["u7"],)");
        expected.push_back(body);
    }

    for (size_t loss = 1; loss <= 2; ++loss) {
        const bool forced = loss == 2;
        SCOPED_TRACE(forced ? "forceReconnect" : "line loss");
        ASSERT_NO_FATAL_FAILURE(loseAndRejoin(forced));
        for (size_t i = 0; i < connections.size(); ++i) {
            const std::vector<std::string> bodies = publishesOf(connections[i]);
            ASSERT_EQ(bodies.size(), loss + 1) << connections[i];
            EXPECT_EQ(bodies.back(), expected[i]);
            EXPECT_TRUE(channel->isTrackedPublication(connections[i])) << connections[i];
            transport.ackTagged("publish", connections[i], R"([0,"r-)" + connections[i] + R"("])");
        }
        drain();
        EXPECT_EQ(channel->startSpeakerCaptureWhileSharing(), 0);
    }

    leaveRoom();
    const size_t published = argsOf("publish").size();
    join(false);
    EXPECT_EQ(argsOf("publish").size(), published);
    EXPECT_EQ(channel->startSpeakerCaptureWhileSharing(), -1);
}

// What has ended, or was withdrawn, before the rejoin is not published again: a capture the
// media engine ended during the outage (the sharing has ended), a screen the server refused for
// good (still captured, so still shared), a movie that played to its end during the outage (the
// media engine reported its end), a movie the media engine withdrew, a library file the
// application stopped or the server refused.
TEST_F(RejoinSourcesTest, WhatHasEndedOrWasWithdrawnIsNotPublishedAgain) {
    const char* const kAccepted = R"([0,"s1"])";
    const struct {
        const char* name;
        std::function<void()> start;
        std::string connection;
        const char* ack;                   // the server's answer to the publication
        std::function<void()> beforeLoss;  // after that answer
        std::function<void()> duringOutage;
        bool sharingAfter;
    } rows[] = {
        {"a capture that ended during the outage", [&] { shareScreen(); }, kScreen, kAccepted,
         [] {},
         [&] {
             mediaEngine->stopScreenCapture(true);
             mediaEngine->closeConnection(kScreen);
         },
         false},
        {"a screen refused for good", [&] { shareScreen(); }, kScreen, R"([8,"x","refused"])",
         [] {}, [] {}, true},
        {"a movie that played to its end during the outage", [&] { playMovie(); }, movie,
         kAccepted, [] {}, [&] { channel->onMovieFinish(movieKey); }, false},
        {"a movie the media engine withdrew", [&] { playMovie(); }, movie, kAccepted,
         [&] { channel->onMoviePublish(movie, movieKey, false, ""); }, [] {}, false},
        {"a library file the application stopped", [&] { playFile(); }, file, kAccepted,
         [&] { EXPECT_EQ(channel->unplayAVFileFromLibrary(kUrl), 0); }, [] {}, false},
        {"a library file the server refused", [&] { playFile(); }, file, "[0,null]", [] {},
         [] {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        join(false);
        ASSERT_NO_FATAL_FAILURE(row.start());
        transport.ackTagged("publish", row.connection, row.ack);
        drain();
        row.beforeLoss();
        drain();
        const size_t published = publishesOf(row.connection).size();
        handler.clear();
        transport.lose();
        drain();
        row.duringOutage();
        drain();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        rejoinWith("[0,{}]");
        ASSERT_TRUE(handler.waitFor("onRejoinChannelSuccess room1 u1"));
        EXPECT_EQ(publishesOf(row.connection).size(), published);
        EXPECT_FALSE(channel->isTrackedPublication(row.connection));
        EXPECT_EQ(channel->startSpeakerCaptureWhileSharing(), row.sharingAfter ? 0 : -1);
        channel->stopScreenCapture();
        channel->stopPlayMovie(kMovie);
        leaveRoom();
    }
}

// A library file the server refuses to play again after the rejoin is reported as a failed
// publication, with the stream information it was played with, and is not tried again; its
// pause is not brought back onto a later play of the same file.
TEST_F(RejoinSourcesTest, ALibraryFileRefusedAfterTheRejoinIsReportedAsFailed) {
    join(false);
    ASSERT_NO_FATAL_FAILURE(playFile());
    transport.ackTagged("publish", file, R"([0,"s1"])");
    drain();
    channel->pauseAVFileFromLibrary(kUrl, true);
    ASSERT_NO_FATAL_FAILURE(loseAndRejoin());
    ASSERT_EQ(publishesOf(file).size(), 2u);
    transport.ackTagged("publish", file, R"([0,null,"gone"])");
    drain();
    EXPECT_THAT(handler.texts(),
                testing::IsSupersetOf({std::string("onError 502 gone"),
                                       "onAVFileFromLibraryStatus u1 " + hashString(kUrl) +
                                           " 4 " + file + R"( 3 {"title":"clip"})"}));
    ASSERT_NO_FATAL_FAILURE(loseAndRejoin());
    EXPECT_EQ(publishesOf(file).size(), 2u);
    ASSERT_NO_FATAL_FAILURE(playFile());
    const size_t controls = argsOf("controlmedia").size();
    transport.ackTagged("publish", file, R"([0,"s2"])");
    drain();
    EXPECT_EQ(argsOf("controlmedia").size(), controls);
}

// A library file played again after a rejoin starts from its beginning, unpaused: once the
// server accepts it, the channel pauses it again when the application last heard (or asked)
// that it was paused, and seeks it back to the position it stood at when no play time has
// passed since that position was known. A file that played on is left to play: how far it got
// is not known. Twice in a row, before the server's echo of the first restore.
TEST_F(RejoinSourcesTest, ALibraryFilePlayedAgainIsPausedAgainWhereTheApplicationLastHeardIt) {
    const auto update = [&](const std::string& attrs) {
        notify("onUpdateAttributeStream", R"({"id":"s1","attrs":)" + attrs + "}");
    };
    const std::string pause = R"({"pause":true,"type":"pause"})";
    const auto seek = [](int position) {
        return R"({"pos":)" + std::to_string(position) + R"(,"type":"seek"})";
    };
    const struct {
        const char* name;
        std::function<void()> beforeLoss;
        std::vector<std::string> restored;  // the controls of the file played again
    } rows[] = {
        {"playing", [] {}, {}},
        {"paused by the server, then its position reported",
         [&] {
             update(R"({"pause":true})");
             update(R"({"position":1500})");
         },
         {pause, seek(1500)}},
        {"paused with its position in one report", [&] { update(R"({"pause":true,"position":700})"); },
         {pause, seek(700)}},
        {"a position while playing, then paused",
         [&] {
             update(R"({"position":1500})");
             update(R"({"pause":true})");
         },
         {pause}},
        {"paused, then sought by the application",
         [&] {
             update(R"({"pause":true})");
             channel->seekAVFileFromLibrary(kUrl, 900);
         },
         {pause, seek(900)}},
        {"paused by the application, not yet echoed",
         [&] { channel->pauseAVFileFromLibrary(kUrl, true); }, {pause}},
        {"paused at a position, then resumed",
         [&] {
             update(R"({"pause":true,"position":700})");
             update(R"({"pause":false})");
         },
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(joinPlayingFile());
        row.beforeLoss();
        drain();
        for (const char* stream : {"r1", "r2"}) {
            ASSERT_NO_FATAL_FAILURE(loseAndRejoin());
            const size_t before = argsOf("controlmedia").size();
            transport.ackTagged("publish", file, std::string(R"([0,")") + stream + R"("])");
            drain();
            std::vector<std::string> expected;
            for (const std::string& control : row.restored)
                expected.push_back(std::string(R"([")") + stream + R"(", )" + control + "]");
            const std::vector<std::string> controls = argsOf("controlmedia");
            EXPECT_EQ(std::vector<std::string>(controls.begin() + before, controls.end()),
                      expected);
        }
        // The application's leave forgets it: the same file played in the next room plays.
        leaveRoom();
        join(false);
        ASSERT_NO_FATAL_FAILURE(playFile());
        const size_t before = argsOf("controlmedia").size();
        transport.ackTagged("publish", file, R"([0,"s2"])");
        drain();
        EXPECT_EQ(argsOf("controlmedia").size(), before);
        leaveRoom();
    }
}

// The application heard of its own library file's stream as published; the channel publishes
// the file again after the rejoin, whose answer no longer lists it. Nothing says the stream went
// in between (also over a second loss before the server answered), and the answer is reported
// once: accepted, the stream is heard published again; refused, the failure (502 twice, as for
// any library file acknowledged without a stream id) and then the stream gone.
TEST_F(RejoinSourcesTest, TheOwnLibraryFileIsNotReportedGoneWhileItIsPublishedAgain) {
    const std::string published = "onUserPublished u1 4 " + file;
    const std::string unpublished = "onUserUnpublished u1 4 " + file;
    const std::string refusal = "onAVFileFromLibraryStatus u1 " + hashString(kUrl) + " 4 " +
                                file + R"( 3 {"title":"clip"})";
    const struct {
        const char* name;
        size_t losses;
        bool accepted;
        std::vector<std::string> heard;  // the error, the file's status and the stream's reports
    } rows[] = {
        {"accepted again", 1, true, {published}},
        {"accepted after a second loss", 2, true, {published}},
        {"refused again", 1, false, {"onError 502 gone", "onError 502 gone", refusal, unpublished}},
        {"refused after a second loss", 2, false,
         {"onError 502 gone", "onError 502 gone", refusal, unpublished}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        join(false);
        ASSERT_NO_FATAL_FAILURE(playFile());
        transport.ackTagged("publish", file, R"([0,"s1"])");
        notify("onAddStream", streamRecord("s1", "u1", file));
        drain();
        ASSERT_EQ(handler.textsStarting("onUser"), std::vector<std::string>{published});
        for (size_t loss = 0; loss < row.losses; ++loss) {
            ASSERT_NO_FATAL_FAILURE(loseAndRejoin());
            EXPECT_THAT(handler.textsStarting("onUser"), testing::IsEmpty()) << "loss " << loss;
        }
        handler.clear();
        transport.ackTagged("publish", file, row.accepted ? R"([0,"r1"])" : R"([0,null,"gone"])");
        if (row.accepted)
            notify("onAddStream", streamRecord("r1", "u1", file));
        drain();
        std::vector<std::string> heard;
        for (const std::string& text : handler.texts())
            if (text.rfind("onUser", 0) == 0 || text.rfind("onError", 0) == 0 ||
                text.rfind("onAVFileFromLibraryStatus", 0) == 0)
                heard.push_back(text);
        EXPECT_EQ(heard, row.heard);
        leaveRoom();
        handler.clear();
    }
}

// A move drops every publication of the member on the server. After a line loss the rejoin
// moves back into the room the application was moved into, so what it publishes again goes out
// once that move is answered, into the room the answer leaves it in (room2, or home when the
// move back is refused); not into the own room before the move, and not while the line is down
// again (the next rejoin publishes it then).
TEST_F(RejoinSourcesTest, AfterAMoveTheRejoinPublishesAgainOnceTheMoveBackIsAnswered) {
    media().setDefaultSourceId("cam0");
    const struct {
        const char* what;
        const char* moveBackAck;  // null: the line is lost again before the answer
    } rows[] = {
        {"moved back", "[0,{}]"},
        {"refused, home", R"([9,"no"])"},
        {"the line lost again", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t before = argsOf("publish").size();
        const auto publishes = [&] { return argsOf("publish").size() - before; };
        join(false);
        ASSERT_NO_FATAL_FAILURE(moveInto("room2"));
        // Published in room2, as an application does after its move.
        ASSERT_EQ(channel->publish("cam0"), 0);
        drain();
        const size_t published = publishes();
        ASSERT_GT(published, 0u);
        ASSERT_NO_FATAL_FAILURE(loseAndRejoin());
        EXPECT_EQ(publishes(), published) << "published before the move back";
        if (row.moveBackAck) {
            transport.ackTagged("joinOtherRoom", "room2", row.moveBackAck);
            drain();
        } else {
            loseLine();
            EXPECT_EQ(publishes(), published) << "published while the line is down";
            rejoinWith("[0,{}]");
        }
        EXPECT_EQ(publishes(), 2 * published);
        leaveRoom();
        handler.clear();
    }
}

// The server names the stream of the own library file when it accepts the play, but the
// application hears it published only from the server's announcement. A move, or a refusal of
// the play again after a rejoin, reports gone only a stream the application heard published:
// announced, or announced before the line loss and accepted again since.
TEST_F(RejoinSourcesTest, AnOwnLibraryFileIsReportedGoneOnlyIfTheApplicationHeardItPublished) {
    const std::string unpublished = "onUserUnpublished u1 4 " + file;
    const char* const kRefused = R"([0,null,"gone"])";
    const char* const kAccepted = R"([0,"r1"])";
    const struct {
        const char* name;
        bool announced;            // before the line loss (or the move)
        const char* playedAgain;   // the answer to the rejoin's play; null: no line loss
        bool move;                 // then into room2
        std::vector<std::string> heard;
    } rows[] = {
        {"not announced, refused after a rejoin", false, kRefused, false, {}},
        {"not announced, moved", false, nullptr, true, {}},
        {"not announced, accepted after a rejoin, moved", false, kAccepted, true, {}},
        {"announced, moved", true, nullptr, true, {unpublished}},
        {"announced, accepted after a rejoin, moved before its announcement", true, kAccepted,
         true, {unpublished}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(joinPlayingFile());
        if (row.announced)
            notify("onAddStream", streamRecord("s1", "u1", file));
        handler.clear();
        if (row.playedAgain) {
            ASSERT_NO_FATAL_FAILURE(loseAndRejoin());
            transport.ackTagged("publish", file, row.playedAgain);
            drain();
        }
        if (row.move) {
            ASSERT_NO_FATAL_FAILURE(moveInto("room2"));
        }
        EXPECT_EQ(handler.textsStarting("onUser"), row.heard);
        leaveRoom();
        handler.clear();
    }
}

} // namespace orvo::test
