/*
 * Follows library files, named by URL, through a channel: publishing, control, retargeting and the
 * reports to the application. A play sends "publish" tagged with the file's connection id, and the
 * server's answer supplies the stream id that later seek, pause, unpublish and target messages
 * use. Reports go the other way, from media-engine callbacks or room notifications to handler
 * events. Control calls made before that answer send nothing, so the tests acknowledge the publish
 * and drain first.
 */
#include "common/StringUtils.h"
#include "room/channel/playback/LibraryFiles.h"
#include "tests/room/StreamChannelFixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace orvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr char kUrl[] = "http://library.test/Clip.mp4";

class LibraryFilesTest : public StreamChannelFixture {
protected:
    void SetUp() override {
        // A fatal failure inside the base SetUp only returns from that function; the wrapper makes
        // this one return too, before it goes on with a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(StreamChannelFixture::SetUp());
        connection = LibraryFiles::fileConnectionId("u1", kUrl);
    }

    // Drops the events of the join itself, so that later checks of the whole handler list see only
    // what the file operations caused.
    void joinQuietly() {
        join(false);
        handler.clear();
    }

    // Plays the file and lets the server accept it as stream s9.
    void playing() {
        ASSERT_EQ(channel->playAVFileFromLibrary(kUrl, R"({"title":"clip"})"), 0);
        // The acknowledgement can only answer a publish already sent, hence the play comes first.
        // The drain lets the channel take in the stream id before the caller goes on.
        transport.ackTagged("publish", connection, R"([0,"s9"])");
        drain();
    }

    // The events sent after the ones before `from`, as "event args".
    std::vector<std::string> sentSince(size_t from) const {
        // `from` is a transport.sent().size() taken earlier, so the sent list must not be cleared
        // in between. With nothing sent since, the result is empty.
        std::vector<std::string> texts;
        const std::vector<FakeRoomTransport::SentMessage> all = transport.sent();
        for (size_t i = from; i < all.size(); ++i)
            texts.push_back(all[i].message.event + " " + all[i].message.args);
        return texts;
    }

    // Connection id of kUrl when u1 plays it, and so the tag its "publish" is acknowledged under.
    std::string connection;
};

} // namespace

// The URL is hashed as written: X.mp4 and x.mp4 are different files. An empty URL leaves nothing
// after "media:".
TEST_F(LibraryFilesTest, TheConnectionOfAFileIsItsOwnerMediaAndTheHashOfTheUrlBytes) {
    EXPECT_EQ(LibraryFiles::fileConnectionId("u1", kUrl), "u1:media:" + hashString(kUrl));
    EXPECT_NE(LibraryFiles::fileConnectionId("u1", "http://a/X.mp4"),
              LibraryFiles::fileConnectionId("u1", "http://a/x.mp4"));
    EXPECT_EQ(LibraryFiles::fileConnectionId("u2", ""), "u2:media:");
}

// Seek and pause return 0 even when refused, so the caller learns of it only through the error
// event. The five calls with a URL give five 113 events; the two with an empty or null URL return
// -1 and report nothing.
TEST_F(LibraryFilesTest, BeforeTheJoinEachOperationReports113) {
    EXPECT_EQ(channel->playAVFileFromLibrary(kUrl, ""), 113);
    EXPECT_EQ(channel->unplayAVFileFromLibrary(kUrl), 113);
    EXPECT_EQ(channel->seekAVFileFromLibrary(kUrl, 5), 0);
    EXPECT_EQ(channel->pauseAVFileFromLibrary(kUrl, true), 0);
    EXPECT_EQ(channel->setAVFileFromLibraryToID(kUrl, "", "u1"), 113);
    EXPECT_EQ(channel->setAVFileFromLibraryToID("", "", "u1"), -1);  // before the join check
    EXPECT_EQ(channel->setAVFileFromLibraryToID(nullptr, nullptr, nullptr), -1);
    drain();
    EXPECT_EQ(handler.count("onError 113 "), 5u);
    EXPECT_EQ(handler.texts().size(), 5u);
    EXPECT_THAT(transport.sent(), IsEmpty());
}

TEST_F(LibraryFilesTest, PlayPublishesAMediaStreamAndOnlyAnAcceptedOneCanBeStoppedSoughtOrPaused) {
    joinQuietly();
    const size_t before = transport.sent().size();
    ASSERT_EQ(channel->playAVFileFromLibrary(kUrl, R"({"title":"clip"})"), 0);
    const std::vector<std::string> published = argsOf("publish");
    ASSERT_EQ(published.size(), 1u);
    EXPECT_THAT(published[0], HasSubstr(R"("extensionId":")" + connection + "\""));
    EXPECT_THAT(published[0], HasSubstr(R"("state":"url")"));
    EXPECT_THAT(published[0], HasSubstr(R"("title":"clip")"));
    // The URL follows the options object as the last argument of the message.
    EXPECT_THAT(published[0], HasSubstr(std::string(R"(}, ")") + kUrl + "\"]"));
    // Not accepted yet: nothing plays, so there is nothing to stop, seek or pause.
    EXPECT_EQ(channel->unplayAVFileFromLibrary(kUrl), -1);
    EXPECT_EQ(channel->seekAVFileFromLibrary(kUrl, 900), 0);
    EXPECT_EQ(channel->pauseAVFileFromLibrary(kUrl, true), 0);
    // The one message is the publish itself, so the early seek and pause returned 0 without
    // sending anything.
    EXPECT_EQ(sentSince(before).size(), 1u);

    transport.ackTagged("publish", connection, R"([0,"s9"])");
    drain();
    EXPECT_EQ(channel->playAVFileFromLibrary(kUrl, "{}"), -1);  // plays already
    // Counted after the refused second play, so the list below holds just the four control
    // messages.
    const size_t accepted = transport.sent().size();
    EXPECT_EQ(channel->seekAVFileFromLibrary(kUrl, 900), 0);
    EXPECT_EQ(channel->pauseAVFileFromLibrary(kUrl, true), 0);
    EXPECT_EQ(channel->pauseAVFileFromLibrary(kUrl, false), 0);
    EXPECT_EQ(channel->unplayAVFileFromLibrary(kUrl), 0);
    EXPECT_THAT(sentSince(accepted),
                ElementsAre(R"(controlmedia ["s9", {"pos":900,"type":"seek"}])",
                            R"(controlmedia ["s9", {"pause":true,"type":"pause"}])",
                            R"(controlmedia ["s9", {"pause":false,"type":"pause"}])",
                            R"(unpublish ["s9", {"reason":0}])"));
    // The record goes as soon as the withdrawal is sent, since no answer to the "unpublish" has
    // been given here.
    EXPECT_FALSE(channel->isTrackedPublication(connection));
    EXPECT_THAT(handler.texts(), IsEmpty());
}

// The result does not tell whether a target was kept: 2 means the text was not JSON and is
// dropped, while -1 for an own file that is not playing yet still stores it for the publish.
TEST_F(LibraryFilesTest, ATargetIsKeptForTheFirstPublishAndSentForAPlayingFile) {
    joinQuietly();
    // Not JSON: refused and nothing kept.
    EXPECT_EQ(channel->setAVFileFromLibraryToID(kUrl, "abc", "u1"), 2);
    // Before the play: kept, and the file's first "publish" carries it.
    EXPECT_EQ(channel->setAVFileFromLibraryToID(kUrl, R"(["u3"])", "u1"), -1);
    ASSERT_NO_FATAL_FAILURE(playing());
    ASSERT_EQ(argsOf("publish").size(), 1u);
    EXPECT_THAT(argsOf("publish")[0], HasSubstr(R"("toID":["u3"])"));

    const size_t before = transport.sent().size();
    // An empty target is valid and goes out as null, unlike the unparsable "{" below, which gives
    // 2 and sends nothing.
    EXPECT_EQ(channel->setAVFileFromLibraryToID(kUrl, "", "u1"), 0);
    EXPECT_EQ(channel->setAVFileFromLibraryToID(kUrl, R"({"to":"u4"})", "u1"), 0);
    // Another user's file: its connection is built from that user id, which plays nothing here.
    EXPECT_EQ(channel->setAVFileFromLibraryToID(kUrl, R"(["u3"])", "u2"), -1);
    EXPECT_EQ(channel->setAVFileFromLibraryToID(kUrl, "{", "u1"), 2);
    EXPECT_THAT(sentSince(before),
                ElementsAre(R"(changeStreamToID [{"streamId":"s9","toID":null}])",
                            R"(changeStreamToID [{"streamId":"s9","toID":{"to":"u4"}}])"));
}

TEST_F(LibraryFilesTest, StatusesCarryTheStreamInformationUntilTheFileIsWithdrawn) {
    joinQuietly();
    ASSERT_NO_FATAL_FAILURE(playing());
    const std::string hash = hashString(kUrl);
    onEngine([&] {
        // Status 9 makes the next progress report carry pause flag 1, and status 10 makes it 0:
        // positions 1500 and 2500 arrive as "1 1500" and "0 2500". The text passed as "ignored"
        // never reaches the handler, which gets the title given at play time.
        channel->onAVFileFromLibraryStatus("u1", hash, "ignored", 9);
        channel->onAVFileFromLibraryProgress("u1", hash, connection, 1500);
        channel->onAVFileFromLibraryStatus("u1", hash, "ignored", 10);
        channel->onAVFileFromLibraryProgress("u1", hash, connection, 2500);
        // Status 4 is still reported with the file's information, and the record is dropped after
        // it, so the repeat finds nothing.
        channel->onAVFileFromLibraryStatus("u1", hash, "ignored", 4);
        channel->onAVFileFromLibraryStatus("u1", hash, "ignored", 4);   // forgotten: dropped
        channel->onAVFileFromLibraryStatus("u2", hash, "ignored", 9);   // not known: dropped
    });
    const std::string status = "onAVFileFromLibraryStatus u1 " + hash + " 4 " + connection + " ";
    const std::string state = "onAVFileStateChanged u1 " + hash + " 4 ";
    EXPECT_THAT(handler.texts(),
                ElementsAre(status + R"(9 {"title":"clip"})", state + "1 1500",
                            status + R"(10 {"title":"clip"})", state + "0 2500",
                            status + R"(4 {"title":"clip"})"));
}

// Another user's file is listed with the attributes the server holds for it, as a join's or a
// rejoin's answer lists it: the pause it carries holds for the file's positions until the next
// pause or resume. A listing that carries none says nothing of a pause held before the line
// loss: the file counts as playing.
TEST_F(LibraryFilesTest, AnotherUsersFileIsPausedAsItsListingSays) {
    const std::string hash = hashString(kUrl);
    // `attributes` is inserted as raw JSON, so it must be a complete object. The extension id has
    // the same owner, "media" and hash form as fileConnectionId, which ties stream s5 to u2's
    // file.
    const auto room = [&](const std::string& attributes) {
        return R"([0,{"userlist":[{"id":"u2"}],"roominfo":{"streams":[{"id":"s5","user":"u2",)"
               R"("attributes":)" +
               attributes + R"(,"extensionId":"u2:media:)" + hash + R"("}]}}])";
    };
    const struct {
        const char* name;
        bool rejoin;  // else the first join lists it
        const char* listed;
        int paused;
    } rows[] = {
        {"joined, listed paused", false, R"({"pause":true,"position":700})", 1},
        {"rejoined, listed paused", true, R"({"pause":true,"position":700})", 1},
        {"rejoined, listed playing", true, R"({"pause":false})", 0},
        {"rejoined, listed without a pause", true, "{}", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.rejoin) {
            join(false, room("{}"));
            // Sets the pause before the line is lost, so a final flag of 0 in the rejoin rows can
            // only come from the new listing replacing it.
            notify("onUpdateAttributeStream", R"({"id":"s5","attrs":{"pause":true}})");
            loseLine();
            rejoinWith(room(row.listed));
        } else {
            join(false, room(row.listed));
        }
        // Carries a position and no pause, so the flag in the resulting event is the one the
        // channel holds for the file.
        notify("onUpdateAttributeStream", R"({"id":"s5","attrs":{"position":800}})");
        const std::vector<std::string> states = handler.textsStarting("onAVFileStateChanged");
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back(),
                  "onAVFileStateChanged u2 " + hash + " 4 " + std::to_string(row.paused) + " 800");
        // Leaving and clearing keep one row's stream and events out of the next, which reuses the
        // same ids.
        leaveRoom();
        handler.clear();
    }
}

} // namespace orvo::test
