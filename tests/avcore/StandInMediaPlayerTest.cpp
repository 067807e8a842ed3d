/*
 * Plays movies and sound effects through the engine's media player and compares the events it
 * reports, from start to finish, stop or refusal. No media is decoded for this: the script
 * supplies the length of each path, and a player tick of 10 moves the position, so the progress
 * reports can be written down in advance. A movie is addressed by the hash of its path and an
 * effect by its sound id. Tests wait for the closing event before they compare a whole trail.
 */
#include "tests/avcore/StandInEngineFixture.h"

#include "common/StringUtils.h"
#include "tests/support/WaitUntil.h"
#include "platform/avcore/MediaFileSource.h"

#include <algorithm>
#include <cstring>

namespace orvo::test {
namespace {

// Builds the sources to play and turns the recorded events into text that can be compared in one
// go.
class StandInMediaPlayerTest : public StandInEngineFixture {
protected:
    void SetUp() override {
        // The base goes first, because it resets the script and creates the engine; the tick is
        // set on top of that.
        StandInEngineFixture::SetUp();
        script().setPlayerTick(10);
    }

    // A movie that is not localOnly is published under a connection id. loopCount counts the
    // repeats after the first run, so 0 plays once and 1 plays twice.
    static MediaFileSource movie(const char* path, bool localOnly, int loopCount) {
        MediaFileSource source;
        std::strcpy(source.channelId, "room1");
        std::strcpy(source.userId, "u1");
        std::strcpy(source.filePath, path);
        std::strcpy(source.extraInfo, "info");
        source.localOnly = localOnly;
        source.loopCount = loopCount;
        source.volume = 100;
        return source;
    }

    // Starts from a local movie that plays once, then marks it as an effect, so that it is filed
    // under soundId instead of the hash of the path.
    static MediaFileSource effect(int soundId, const char* path) {
        MediaFileSource source = movie(path, true, 0);
        source.isEffect = 1;
        source.soundId = soundId;
        return source;
    }

    // The events of the player, as name(arguments), in arrival order.
    std::vector<std::string> trail() const {
        // Takes in everything the observer recorded, not just player events, so a stray event of
        // another origin breaks the comparison. The thread check runs for each event along the
        // way.
        std::vector<std::string> lines;
        for (const MediaEvent& event : observer_.events()) {
            EXPECT_EQ(event.threadName, "avcore_player") << event.name;
            lines.push_back(event.name + "(" + event.arguments + ")");
        }
        return lines;
    }
};

TEST_F(StandInMediaPlayerTest, APublishedMovieReportsStartProgressPublicationAndFinish) {
    // With a tick of 10, a length of 30 gives exactly the three progress reports 10, 20 and 30.
    script().setMediaFileDuration("/m.mp4", 30);
    const std::string key = hashString("/m.mp4");
    ASSERT_EQ(engine_->startPlayMediaFile(movie("/m.mp4", false, 0)), 0);
    const std::string connection = "u1:file:" + key;
    // Asked right after the start without waiting, so the connection id must exist as soon as
    // startPlayMediaFile returns.
    EXPECT_EQ(engine_->getMediaFileConnectionId(key.c_str()), connection);
    // The finish is the last event of the expected trail, so all the others are recorded once it
    // is in.
    ASSERT_TRUE(observer_.waitFor("onMovieFinish"));
    const std::string progress = "onMovieProgress(room1," + key + ",";
    EXPECT_EQ(trail(), (std::vector<std::string>{
                           "onMovieStateChanged(room1," + key + ",/m.mp4,1,0)",
                           "onMoviePublish(room1," + connection + "," + key + ",1,info)",
                           progress + "10,0,30,0)",
                           progress + "20,0,30,0)",
                           progress + "30,0,30,0)",
                           "onMovieStateChanged(room1," + key + ",/m.mp4,3,0)",
                           "onMoviePublish(room1," + connection + "," + key + ",0,info)",
                           "onMovieFinish(room1," + key + ")",
                       }));
    EXPECT_STREQ(engine_->getMediaFileConnectionId(key.c_str()), "");
    EXPECT_EQ(engine_->stopPlayMediaFile(key.c_str()), -1);  // no longer playing
}

TEST_F(StandInMediaPlayerTest, ALocalMovieRepeatsItsLoopsUnpublished) {
    // Length 20 makes two reports a run, and one repeat makes two runs: 10, 20, 10, 20. The start
    // and end states are reported once around both runs, and no publication appears.
    script().setMediaFileDuration("/loop.mp4", 20);
    const std::string key = hashString("/loop.mp4");
    ASSERT_EQ(engine_->startPlayMediaFile(movie("/loop.mp4", true, 1)), 0);
    ASSERT_TRUE(observer_.waitFor("onMovieFinish"));
    const std::string progress = "onMovieProgress(room1," + key + ",";
    EXPECT_EQ(trail(), (std::vector<std::string>{
                           "onMovieStateChanged(room1," + key + ",/loop.mp4,1,0)",
                           progress + "10,0,20,0)", progress + "20,0,20,0)",
                           progress + "10,0,20,0)", progress + "20,0,20,0)",
                           "onMovieStateChanged(room1," + key + ",/loop.mp4,3,0)",
                           "onMovieFinish(room1," + key + ")",
                       }));
}

TEST_F(StandInMediaPlayerTest, PauseSeekVolumeAndStopActOnThePlayingMovie) {
    // At 10 a tick this lasts 10,000 ticks, so the movie does not reach its own end while the test
    // works on it.
    script().setMediaFileDuration("/long.mp4", 100000);
    const std::string key = hashString("/long.mp4");
    ASSERT_EQ(engine_->startPlayMediaFile(movie("/long.mp4", false, 0)), 0);
    ASSERT_TRUE(observer_.waitFor("onMovieProgress"));
    // Paused before the seek, so that no tick can move the position between setting it to 50000
    // and reading it back.
    ASSERT_EQ(engine_->pauseMediaFile(key.c_str(), true), 0);
    ASSERT_TRUE(observer_.waitFor("onMovieStateChanged", 2));
    EXPECT_EQ(observer_.argumentsOf("onMovieStateChanged")[1],
              "room1," + key + ",/long.mp4,2,0");
    ASSERT_EQ(engine_->setMoviePosition(key.c_str(), 50000), 0);
    int64_t duration = 0;
    int64_t position = 0;
    ASSERT_EQ(engine_->getMovieProgress(key.c_str(), &duration, &position), 0);
    EXPECT_EQ(duration, 100000);
    EXPECT_EQ(position, 50000);
    ASSERT_EQ(engine_->setMediaFileVolume(key.c_str(), 40), 0);
    int volume = 0;
    ASSERT_EQ(engine_->getMediaFileVolume(key.c_str(), &volume), 0);
    EXPECT_EQ(volume, 40);

    // Resumed, it goes on from the new position.
    ASSERT_EQ(engine_->pauseMediaFile(key.c_str(), false), 0);
    // The first tick after resuming adds 10 to the new position, so 50010 proves that playing went
    // on from the seek and not from the old place.
    const std::string resumed = "room1," + key + ",50010,0,100000,0";
    EXPECT_TRUE(waitUntil([&] {
        const std::vector<std::string> reports = observer_.argumentsOf("onMovieProgress");
        return std::find(reports.begin(), reports.end(), resumed) != reports.end();
    }));

    ASSERT_EQ(engine_->stopPlayMediaFile(key.c_str()), 0);
    // The four changes are start, pause, resume and stop, which puts the stop at index 3 with
    // state 3.
    ASSERT_TRUE(observer_.waitFor("onMovieStateChanged", 4));
    EXPECT_EQ(observer_.argumentsOf("onMovieStateChanged")[3],
              "room1," + key + ",/long.mp4,3,0");
    EXPECT_TRUE(observer_.waitFor("onMoviePublish", 2));
    // The finish event belongs to a movie that runs to its end; a stopped one only reports its
    // state and the end of its publication.
    EXPECT_TRUE(observer_.argumentsOf("onMovieFinish").empty());
    // Unknown keys are refused and leave the values alone.
    duration = position = 7;
    EXPECT_EQ(engine_->getMovieProgress(key.c_str(), &duration, &position), -1);
    EXPECT_EQ(duration, 7);
    EXPECT_EQ(engine_->pauseMediaFile(key.c_str(), true), -1);
    EXPECT_EQ(engine_->setMoviePosition(key.c_str(), 1), -1);
}

TEST_F(StandInMediaPlayerTest, AnEffectReadsItsPreloadedBytesAndReportsItsFinish) {
    script().setMediaFileDuration("/ding.wav", 30);
    std::vector<uint8_t> bytes(4096, 7);
    // The negative id checks that the key is the signed number as text, here "-5".
    MediaFileSource source = effect(-5, "/ding.wav");
    // A bare pointer into bytes, which therefore has to outlive the playback; the test waits for
    // the finish before the vector goes out of scope.
    source.preloadedData = bytes.data();
    source.preloadedSize = static_cast<int32_t>(bytes.size());
    ASSERT_EQ(engine_->startPlayMediaFile(source), 0);
    int volume = 0;
    EXPECT_EQ(engine_->getMediaFileVolume("-5", &volume), 0);  // filed under its sound id
    EXPECT_EQ(volume, 100);
    ASSERT_TRUE(observer_.waitFor("onAudioEffectFinish"));
    // The whole trail is this single event: an effect reports no states, progress or publication.
    EXPECT_EQ(trail(), std::vector<std::string>{"onAudioEffectFinish(room1,-5)"});
    EXPECT_EQ(engine_->getMediaFileVolume("-5", &volume), -1);
}

TEST_F(StandInMediaPlayerTest, FilesThatCannotBePlayedAreRefused) {
    // A length of 0 marks a file that cannot be played, and the start is refused with -1, as it is
    // for an empty path.
    script().setMediaFileDuration("/broken.mp4", 0);
    EXPECT_EQ(engine_->startPlayMediaFile(movie("/broken.mp4", false, 0)), -1);
    EXPECT_EQ(engine_->startPlayMediaFile(movie("", false, 0)), -1);
    // A scripted result is handed back as it is, in place of the player's own answer, and no
    // playback starts.
    script().setResult("startPlayMediaFile", 3);
    EXPECT_EQ(engine_->startPlayMediaFile(movie("/m.mp4", false, 0)), 3);
    // Refused calls are recorded too: two refusals and the scripted result make three.
    EXPECT_EQ(script().journal().count("startPlayMediaFile"), 3);
    script().drainEvents();
    EXPECT_TRUE(observer_.events().empty());
}

TEST_F(StandInMediaPlayerTest, StoppingTheEngineEndsEveryPlaybackSilently) {
    script().setMediaFileDuration("/long.mp4", 100000);
    script().setMediaFileDuration("/ding.wav", 10);
    const std::string key = hashString("/long.mp4");
    ASSERT_EQ(engine_->startPlayMediaFile(movie("/long.mp4", false, 0)), 0);
    ASSERT_TRUE(observer_.waitFor("onMovieProgress"));
    engine_->stop();
    int64_t duration = 0;
    int64_t position = 0;
    EXPECT_EQ(engine_->getMovieProgress(key.c_str(), &duration, &position), -1);
    // Counted after stop has returned, so later progress of the stopped movie would show as a
    // difference. The effect played next raises no movie progress itself.
    const size_t progress = observer_.argumentsOf("onMovieProgress").size();
    // The player works again afterwards, and the stopped movie says nothing more.
    ASSERT_EQ(engine_->startPlayMediaFile(effect(1, "/ding.wav")), 0);
    ASSERT_TRUE(observer_.waitFor("onAudioEffectFinish"));
    EXPECT_EQ(observer_.argumentsOf("onMovieProgress").size(), progress);
    // The one change is the start. Unlike stopPlayMediaFile, stopping the engine reports no state
    // 3.
    EXPECT_EQ(observer_.argumentsOf("onMovieStateChanged").size(), 1u);
}

} // namespace
} // namespace orvo::test
