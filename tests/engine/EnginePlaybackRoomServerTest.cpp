/*
 * Drives playback through the engine while it is joined to the loopback room server. The first
 * test takes a library file through play, seek, pause and stop, and checks each step twice: by the
 * events the recorder hears and by what the server prints. The second plays a preloaded effect,
 * unloads it at once and expects it to finish all the same. Both go through joinRoom first, since
 * the engine needs a running server and a joined channel.
 */
#include "common/StringUtils.h"
#include "room/channel/playback/LibraryFiles.h"
#include "tests/engine/EngineRoomFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/ScratchFolder.h"

#include <gmock/gmock.h>

#include <string>

namespace orvo::test {
namespace {

using ::testing::HasSubstr;

constexpr char kChannel[] = "room1";
constexpr char kUrl[] = "http://library.test/clip.mp4";

// The engine joined to the loopback room server as u1, without auto-publishing.
class EnginePlaybackRoomServerTest : public EngineRoomFixture {
protected:
    // The server comes first because startRoomServer stores the address that initializeEngine
    // passes on as "server".
    void joinRoom(const std::string& host) {
        ASSERT_NO_FATAL_FAILURE(startRoomServer(host));
        ASSERT_NO_FATAL_FAILURE(initializeEngine());
        JoinChannelOptions quiet;
        quiet.autoPublishAudio = false;
        quiet.autoPublishVideo = false;
        ASSERT_EQ(engine_->joinChannel("tok", kChannel, nullptr, "u1", &quiet), 0);
        ASSERT_TRUE(recorder.waitFor("onMsgListEnd"));
    }
};

} // namespace

TEST_F(EnginePlaybackRoomServerTest, ALibraryFilePlaysSeeksPausesAndStopsAsAMediaStream) {
    ASSERT_NO_FATAL_FAILURE(joinRoom("127.0.0.217"));
    const std::string hash = hashString(kUrl);
    const std::string connection = LibraryFiles::fileConnectionId("u1", kUrl);

    ASSERT_EQ(engine_->playAVFileFromLibrary(kUrl, R"({"title":"clip"})"), 0);
    ASSERT_TRUE(serverPrinted("published " + connection + " as stream"));
    // The server plays the file for the room, its publisher included, who receives it.
    ASSERT_TRUE(serverPrinted("subscribed stream"));
    // The file is still playing, so a second play of the same URL is refused with -1.
    EXPECT_EQ(engine_->playAVFileFromLibrary(kUrl, "{}"), -1);

    engine_->seekAVFileFromLibrary(kUrl, 900);
    const std::string state = "onAVFileStateChanged u1 " + hash + " 4 ";
    ASSERT_TRUE(recorder.waitFor(state + "0 900"));
    engine_->pauseAVFileFromLibrary(kUrl, true);
    // Shared prefix of the status events: the waits below append "9 " or "4 ", and the last loop
    // uses it alone to pick out every status.
    const std::string status = "onAVFileFromLibraryStatus u1 " + hash + " 4 " + connection + " ";
    ASSERT_TRUE(waitUntil([&] {
        // The prefix must stand at the start of the text, and the space after the 9 ends the
        // number, so 90 would not match.
        for (const std::string& text : recorder.texts())
            if (text.rfind(status + "9 ", 0) == 0)
                return true;
        return false;
    }));
    EXPECT_TRUE(serverPrinted(R"(pause of library file)"));

    ASSERT_EQ(engine_->unplayAVFileFromLibrary(kUrl), 0);
    ASSERT_TRUE(serverPrinted("unpublished stream"));
    ASSERT_TRUE(waitUntil([&] {
        for (const std::string& text : recorder.texts())
            if (text.rfind(status + "4 ", 0) == 0)
                return true;
        return false;
    }));
    EXPECT_EQ(engine_->unplayAVFileFromLibrary(kUrl), -1);
    // Every status carried the file's stream information.
    for (const std::string& text : recorder.texts()) {
        if (text.rfind(status, 0) == 0) {
            EXPECT_THAT(text, HasSubstr(R"("title":"clip")"));
        }
    }
    const std::string log = printedText();
    EXPECT_THAT(log, HasSubstr(R"(controlmedia [")"));
    // Matched as exact text, so the order of the keys counts: "pos" before "type".
    EXPECT_THAT(log, HasSubstr(R"({"pos":900,"type":"seek"})"));
    EXPECT_THAT(log, HasSubstr(R"({"pause":true,"type":"pause"})"));
}

TEST_F(EnginePlaybackRoomServerTest, UnloadingAPlayingEffectLeavesItsBytesToTheMediaEngineToItsEnd) {
    ASSERT_NO_FATAL_FAILURE(joinRoom("127.0.0.218"));
    ScratchFolder folder{"orvo_engine_effects"};
    const std::string ding = folder.file("ding.wav");
    ASSERT_TRUE(writeFile(ding, std::string(64 * 1024, 'x')));
    // A tick of 5 against a duration of 200 keeps the effect playing for many ticks, so the unload
    // below falls in the middle.
    media().setPlayerTick(5);
    media().setMediaFileDuration(ding, 200);

    ASSERT_EQ(engine_->preloadEffect(7, ding.c_str()), 0);
    ASSERT_EQ(engine_->playEffect(7, ding.c_str(), 0, 1.0, 0.0, 100, true, 0, 0, 0, 0), 0);
    // Freed now, the bytes would be read by the player's next ticks (ASan sees it).
    EXPECT_EQ(engine_->unloadEffect(7), 0);
    EXPECT_EQ(engine_->unloadEffect(7), -1);
    ASSERT_TRUE(recorder.waitFor("onAudioEffectFinish 7"));
    // Played to its end from the preloaded bytes: preloaded again, it plays again.
    EXPECT_EQ(engine_->preloadEffect(7, ding.c_str()), 0);
    EXPECT_EQ(engine_->playEffect(7, ding.c_str(), 0, 1.0, 0.0, 100, true, 0, 0, 0, 0), 0);
    EXPECT_EQ(engine_->unloadEffect(7), 0);
    // The recorder still holds the first finish, so a second one is asked for.
    ASSERT_TRUE(recorder.waitFor("onAudioEffectFinish 7", 2));
}

} // namespace orvo::test
