#include "platform/avcore/MediaFileSource.h"
#include "platform/thread/Event.h"
#include "tests/room/StreamChannelFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/LogLineRecorder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ThreadAsleep.h"
#include "tests/support/WaitUntil.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A joined channel over the stand-in media engine, with two sound files on disk.
class ChannelEffectsTest : public StreamChannelFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StreamChannelFixture::SetUp());
        ASSERT_TRUE(writeFile(ding, std::string(4096, 'd')));
        ASSERT_TRUE(writeFile(dong, std::string(10, 'o')));
    }

    void joinQuietly() {
        join(false);
        media().journal().clear();
        handler.clear();
    }

    // The media engine's effect calls, as "method(arguments)".
    static std::vector<std::string> effectCalls() {
        std::vector<std::string> found;
        for (const JournalEntry& entry : media().journal().entries())
            if (entry.method.find("MediaFile") != std::string::npos)
                found.push_back(entry.method + "(" + entry.arguments + ")");
        return found;
    }

    // A joined channel besides the fixture's, so a test sees it go.
    OrvoChannelImpl* joinedChannelOfItsOwn(FakeRoomTransport& own) {
        ChannelContext context = contextFor(own, false, &time);
        context.mediaHold = &mediaHold;
        OrvoChannelImpl* other = OrvoChannelImpl::create("room2");
        other->initChannel(context);
        joinOverItsOwnTransport(other, own);
        return other;
    }

    // Effect 7 preloaded from ding, which plays for a minute in ticks of 2 ms.
    void preloadSevenToPlayAMinute(OrvoChannelImpl* other) {
        media().setPlayerTick(2);
        media().setMediaFileDuration(ding, 60000);
        ASSERT_EQ(other->preloadEffect(7, ding.c_str()), 0);
    }

    // Goes for good and has its leave run to the end.
    void leaveForGood(OrvoChannelImpl* other) {
        other->destroy(true);
        drain();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
    }

    // Plays a 20 ms effect 9 and waits for its end, so the player has ticked on meanwhile: a
    // read of freed bytes by another playback would show under ASan.
    void letAShortEffectRunOut(OrvoChannelImpl* on) {
        media().setMediaFileDuration("/short.wav", 20);
        ASSERT_EQ(on->playEffect(9, "/short.wav", 0, 1, 0, 100, true, 0, 0, 0, 0), 0);
        int volume = 0;
        EXPECT_TRUE(waitUntil([&] { return mediaEngine->getMediaFileVolume("9", &volume) != 0; }));
    }

    // Unloads effect 7 while it plays, lets the player tick on and leaves for good: the effect
    // calls the leave made.
    std::vector<std::string> unloadSevenAndLeave(OrvoChannelImpl* other) {
        EXPECT_EQ(other->unloadEffect(7), 0);
        letAShortEffectRunOut(other);
        media().journal().clear();
        leaveForGood(other);
        return effectCalls();
    }

    // A start of effect 7 from ding on a thread of its own.
    struct RacingStart {
        void run(OrvoChannelImpl* on, const std::string& path) {
            thread = std::thread([this, on, path] {
                tid = static_cast<pid_t>(gettid());
                EXPECT_EQ(on->playEffect(7, path.c_str(), 0, 1, 0, 100, true, 0, 0, 0, 0), 0);
                returned = true;
            });
        }
        // Returned, or asleep once the start lines of effect 7 number startLines (its own
        // among them): as on a lock that keeps it apart from what runs meanwhile.
        bool doneOrAsleep(const LogLineRecorder& logs, size_t startLines) const {
            return returned ||
                   (logs.linesWith("playEffect soundId=7").size() == startLines &&
                    isThreadAsleep(tid));
        }

        std::thread thread;
        std::atomic<pid_t> tid{0};
        std::atomic<bool> returned{false};
    };

    ScratchFolder folder{"orvo_channel_effects"};
    const std::string ding = folder.file("ding.wav");
    const std::string dong = folder.file("dong.wav");
};

struct Operation {
    const char* name;
    std::function<int(IOrvoChannel&)> call;
    int notJoined;  // the answer before the join
};

std::vector<Operation> operations() {
    return {
        {"playEffect", [](IOrvoChannel& c) { return c.playEffect(1, "/a.wav", 0, 1, 0, 100, true, 0, 0, 0, 0); }, 113},
        {"stopEffect", [](IOrvoChannel& c) { return c.stopEffect(1); }, 113},
        {"stopAllEffects", [](IOrvoChannel& c) { return c.stopAllEffects(); }, 113},
        {"preloadEffect", [](IOrvoChannel& c) { return c.preloadEffect(1, "/a.wav"); }, 113},
        {"unloadEffect", [](IOrvoChannel& c) { return c.unloadEffect(1); }, 113},
        {"pauseEffect", [](IOrvoChannel& c) { return c.pauseEffect(1); }, 113},
        {"pauseAllEffects", [](IOrvoChannel& c) { return c.pauseAllEffects(); }, 113},
        {"resumeEffect", [](IOrvoChannel& c) { return c.resumeEffect(1); }, 113},
        {"resumeAllEffects", [](IOrvoChannel& c) { return c.resumeAllEffects(); }, 113},
        // The volume calls do not ask for the join.
        {"getEffectsVolume", [](IOrvoChannel& c) { return c.getEffectsVolume(); }, 0},
        {"setEffectsVolume", [](IOrvoChannel& c) { return c.setEffectsVolume(5); }, 0},
        {"setVolumeOfEffect", [](IOrvoChannel& c) { return c.setVolumeOfEffect(1, 5); }, 0},
    };
}

} // namespace

TEST_F(ChannelEffectsTest, BeforeTheJoinEffectsGive113AndOnErrorButTheVolumeCallsDoNot) {
    media().journal().clear();
    for (const Operation& operation : operations()) {
        SCOPED_TRACE(operation.name);
        handler.clear();
        EXPECT_EQ(operation.call(*channel), operation.notJoined);
        drain();
        if (operation.notJoined == 113)
            EXPECT_THAT(handler.texts(), ElementsAre("onError 113 "));
        else
            EXPECT_THAT(handler.texts(), IsEmpty());
    }
    EXPECT_THAT(effectCalls(), IsEmpty());
}

TEST_F(ChannelEffectsTest, AnEffectStartFillsTheRecordFieldByField) {
    joinQuietly();
    ASSERT_EQ(channel->preloadEffect(-5, ding.c_str()), 0);
    struct Row {
        const char* name;
        int soundId;
        std::string path;
        bool publish;
        // key, path, isEffect, soundId, loopCount, localOnly, volume, channel, user, three
        // empty texts, flag, movieFlag, flag, the four values, whether bytes are preloaded and
        // their size, pitch, pan, flag
        std::string journaled;
    };
    const std::vector<Row> rows = {
        {"local, preloaded from this path", -5, ding, false,
         "-5," + ding + ",1,-5,2,1,80,room1,u1,,,,0,0,0,11,-12,13,14,1,4096,1.5,-0.25,0"},
        {"published, preloaded from another path", -5, dong, true,
         "-5," + dong + ",1,-5,2,0,80,room1,u1,,,,0,0,0,11,-12,13,14,0,0,1.5,-0.25,0"},
        {"not preloaded", 6, ding, true,
         "6," + ding + ",1,6,2,0,80,room1,u1,,,,0,0,0,11,-12,13,14,0,0,1.5,-0.25,0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        media().journal().clear();
        EXPECT_EQ(channel->playEffect(row.soundId, row.path.c_str(), 2, 1.5, -0.25, 80,
                                      row.publish, 11, -12, 13, 14),
                  0);
        EXPECT_THAT(calls("startPlayMediaFile"),
                    ElementsAre("startPlayMediaFile(" + row.journaled + ")"));
    }
}

TEST_F(ChannelEffectsTest, StartedEffectsStayUntilAllAreStoppedAndAreAddressedInIdOrder) {
    joinQuietly();
    LogLineRecorder logs;
    ASSERT_EQ(channel->playEffect(9, "/nine.wav", 0, 1, 0, 100, true, 0, 0, 0, 0), 0);
    ASSERT_EQ(channel->playEffect(3, "/three.wav", 0, 1, 0, 100, true, 0, 0, 0, 0), 0);
    ASSERT_EQ(channel->playEffect(7, "/seven.wav", 0, 1, 0, 100, true, 0, 0, 0, 0), 0);
    media().setResult("startPlayMediaFile", 3);
    EXPECT_EQ(channel->playEffect(4, "/four.wav", 0, 1, 0, 100, true, 0, 0, 0, 0), -1);
    media().setResult("startPlayMediaFile", 0);
    media().journal().clear();

    // A stopped effect stays known: the calls on all effects still name it.
    EXPECT_EQ(channel->stopEffect(7), 0);
    EXPECT_EQ(channel->stopEffect(8), 0);  // never started: nothing asked
    EXPECT_EQ(channel->setEffectsVolume(40), 0);
    EXPECT_EQ(channel->getEffectsVolume(), 40);  // the smallest id's, 3
    EXPECT_EQ(channel->pauseEffect(4), -2);      // refused start: never started
    EXPECT_EQ(channel->resumeEffect(8), -2);
    EXPECT_EQ(channel->pauseEffect(9), 0);
    EXPECT_EQ(channel->pauseAllEffects(), 0);
    EXPECT_EQ(channel->resumeAllEffects(), 0);
    EXPECT_EQ(channel->setVolumeOfEffect(8, 10), 0);
    media().setResult("setMediaFileVolume", 6);
    EXPECT_EQ(channel->setVolumeOfEffect(9, 10), 6);  // the media engine's answer
    EXPECT_THAT(effectCalls(),
                ElementsAre("stopPlayMediaFile(7)", "setMediaFileVolume(3,40)",
                            "setMediaFileVolume(7,40)", "setMediaFileVolume(9,40)",
                            "getMediaFileVolume(3)", "pauseMediaFile(9,1)", "pauseMediaFile(3,1)",
                            "pauseMediaFile(7,1)", "pauseMediaFile(9,1)", "pauseMediaFile(3,0)",
                            "pauseMediaFile(7,0)", "pauseMediaFile(9,0)",
                            "setMediaFileVolume(9,10)"));

    media().journal().clear();
    EXPECT_EQ(channel->stopAllEffects(), 0);
    EXPECT_EQ(channel->getEffectsVolume(), 0);
    EXPECT_EQ(channel->pauseEffect(3), -2);
    EXPECT_THAT(effectCalls(), ElementsAre("stopPlayMediaFile(3)", "stopPlayMediaFile(7)",
                                           "stopPlayMediaFile(9)"));
    EXPECT_EQ(logs.linesWith("[invoke] OrvoChannelImpl::setEffectsVolume volume40").size(), 1u);
    EXPECT_EQ(logs.linesWith("[invoke] OrvoChannelImpl::setVolumeOfEffect soundId=9volume10")
                  .size(),
              1u);
}

TEST_F(ChannelEffectsTest, APreloadKeepsItsFirstPathAndOnlyAFileReadWhole) {
    joinQuietly();
    LogLineRecorder logs;
    EXPECT_EQ(channel->preloadEffect(1, ding.c_str()), 0);
    ASSERT_EQ(std::remove(ding.c_str()), 0);
    EXPECT_EQ(channel->preloadEffect(1, ding.c_str()), 0);  // not read again
    EXPECT_EQ(channel->preloadEffect(1, dong.c_str()), -1);
    EXPECT_EQ(channel->preloadEffect(2, ding.c_str()), -1);  // gone: nothing to read
    EXPECT_EQ(channel->unloadEffect(2), -1);
    EXPECT_EQ(channel->unloadEffect(1), 0);
    EXPECT_EQ(channel->unloadEffect(1), -1);
    EXPECT_THAT(effectCalls(), IsEmpty());

    const auto level = [&](const std::string& part) {
        const std::vector<LogLineRecorder::Line> lines = logs.linesWith(part);
        return lines.size() == 1 ? lines[0].level : -static_cast<int>(lines.size());
    };
    EXPECT_EQ(level("[invoke] preloadEffect already exists,id: 1 path:" + ding), 1);
    EXPECT_EQ(level("[invoke] preloadEffect not match,id: 1 path:" + dong + ",exist" + ding), 1);
    EXPECT_EQ(level("[invoke] unloadEffect not found,id: 2"), 1);
    EXPECT_EQ(level("[invoke] unloadEffect,id: 1 path:" + ding), 2);
}

TEST_F(ChannelEffectsTest, TheMediaEnginesEndOfAnEffectReachesTheApplicationAndChangesNoTable) {
    joinQuietly();
    ASSERT_EQ(channel->playEffect(7, "/seven.wav", 0, 1, 0, 100, true, 0, 0, 0, 0), 0);
    channel->onAudioEffectFinish(7);
    drain();
    EXPECT_THAT(handler.texts(), ElementsAre("onAudioEffectFinish 7"));
    EXPECT_EQ(channel->pauseEffect(7), 0);  // still known
}

// Effect 7 plays from its preloaded bytes, is unloaded and preloaded again from another path;
// the media engine refuses the restart, so the first playback goes on reading its bytes. A read
// of freed bytes would show under ASan while the player ticks on.
TEST_F(ChannelEffectsTest, ARefusedRestartKeepsTheBytesThePlayingEffectStillReads) {
    joinQuietly();
    media().setPlayerTick(2);
    media().setMediaFileDuration(ding, 2000);
    ASSERT_EQ(channel->preloadEffect(7, ding.c_str()), 0);
    ASSERT_EQ(channel->playEffect(7, ding.c_str(), 0, 1, 0, 100, true, 0, 0, 0, 0), 0);
    ASSERT_EQ(channel->unloadEffect(7), 0);
    ASSERT_EQ(channel->preloadEffect(7, dong.c_str()), 0);
    media().setResult("startPlayMediaFile", 3);
    EXPECT_EQ(channel->playEffect(7, dong.c_str(), 0, 1, 0, 100, true, 0, 0, 0, 0), -1);
    media().setResult("startPlayMediaFile", 0);

    media().setMediaFileDuration("/short.wav", 40);
    ASSERT_EQ(channel->playEffect(9, "/short.wav", 0, 1, 0, 100, true, 0, 0, 0, 0), 0);
    int volume = 0;
    EXPECT_TRUE(waitUntil([&] { return mediaEngine->getMediaFileVolume("9", &volume) != 0; }));
    EXPECT_EQ(mediaEngine->getMediaFileVolume("7", &volume), 0);  // the first still plays
    EXPECT_EQ(channel->stopEffect(7), 0);
}

TEST_F(ChannelEffectsTest, AChannelLeavingForGoodStopsTheEffectsThatReadItsPreloadedBytes) {
    FakeRoomTransport own;
    OrvoChannelImpl* other = joinedChannelOfItsOwn(own);
    ASSERT_NO_FATAL_FAILURE(preloadSevenToPlayAMinute(other));
    ASSERT_EQ(other->playEffect(7, ding.c_str(), 0, 1, 0, 100, true, 0, 0, 0, 0), 0);
    ASSERT_EQ(other->playEffect(8, "/plain.wav", 0, 1, 0, 100, true, 0, 0, 0, 0), 0);
    EXPECT_EQ(other->unloadEffect(7), 0);  // the playing effect still reads the bytes
    media().journal().clear();

    leaveForGood(other);
    EXPECT_THAT(effectCalls(), ElementsAre("stopPlayMediaFile(7)"));
    // The player ticks on past a short effect: a read of freed bytes would show under ASan.
    media().setMediaFileDuration("/short.wav", 20);
    MediaFileSource shortOne;
    std::strcpy(shortOne.filePath, "/short.wav");
    shortOne.isEffect = 1;
    shortOne.soundId = 9;
    shortOne.loopCount = 0;
    ASSERT_EQ(mediaEngine->startPlayMediaFile(shortOne), 0);
    int volume = 0;
    EXPECT_TRUE(waitUntil([&] { return mediaEngine->getMediaFileVolume("9", &volume) != 0; }));
}

// Effect 7 plays from its preloaded bytes and the media engine refuses to stop it, so it plays
// on: once unloaded, its bytes must stay held until the leave stops it (a read of freed bytes
// would show under ASan while the player ticks on).
TEST_F(ChannelEffectsTest, AStopTheMediaEngineRefusesKeepsTheBytesTheEffectStillReads) {
    const struct {
        const char* name;
        std::function<int(IOrvoChannel&)> stop;
    } rows[] = {
        {"stopEffect", [](IOrvoChannel& c) { return c.stopEffect(7); }},
        {"stopAllEffects", [](IOrvoChannel& c) { return c.stopAllEffects(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeRoomTransport own;
        OrvoChannelImpl* other = joinedChannelOfItsOwn(own);
        ASSERT_NO_FATAL_FAILURE(preloadSevenToPlayAMinute(other));
        ASSERT_EQ(other->playEffect(7, ding.c_str(), 0, 1, 0, 100, true, 0, 0, 0, 0), 0);
        media().setResult("stopPlayMediaFile", -1);
        EXPECT_EQ(row.stop(*other), 0);
        media().setResult("stopPlayMediaFile", 0);
        int volume = 0;
        ASSERT_EQ(mediaEngine->getMediaFileVolume("7", &volume), 0);  // it plays on

        EXPECT_THAT(unloadSevenAndLeave(other), ElementsAre("stopPlayMediaFile(7)"))
            << "the refused stop let go of the bytes the effect still reads";
    }
}

// Two starts of effect 7 from two threads at once. The first start reaches the media engine
// with a plain file; the second, from the bytes preloaded for 7, comes while the first has been
// started and not yet recorded, and so is the one the player plays. Its bytes must stay held
// until the leave stops it.
TEST_F(ChannelEffectsTest, TwoStartsOfAnIdAtOnceHoldTheBytesOfTheStartThePlayerPlays) {
    FakeRoomTransport own;
    OrvoChannelImpl* other = joinedChannelOfItsOwn(own);
    ASSERT_NO_FATAL_FAILURE(preloadSevenToPlayAMinute(other));
    media().setMediaFileDuration(dong, 60000);
    LogLineRecorder logs;
    Event plainStarted(true, false);
    std::atomic<bool> firstStart{true};
    RacingStart preloaded;
    media().onFileStarted([&] {
        if (!firstStart.exchange(false))
            return;
        plainStarted.Set();
        EXPECT_TRUE(waitUntil([&] { return preloaded.doneOrAsleep(logs, 2); }));
    });
    std::thread plain([&] {
        EXPECT_EQ(other->playEffect(7, dong.c_str(), 0, 1, 0, 100, true, 0, 0, 0, 0), 0);
    });
    ASSERT_TRUE(plainStarted.Wait(5000));
    preloaded.run(other, ding);
    plain.join();
    preloaded.thread.join();
    media().onFileStarted(nullptr);

    EXPECT_THAT(unloadSevenAndLeave(other), ElementsAre("stopPlayMediaFile(7)"))
        << "the effect the player plays does not hold its preloaded bytes";
}

// The end report of effect 7 looks whether the media engine still plays the id; a start of 7
// from its preloaded bytes on another thread comes right after that look, before the report
// lets the hold go. The new start's hold must stay until the leave stops it.
TEST_F(ChannelEffectsTest, AStartDuringTheEndReportOfItsIdKeepsItsBytesHeld) {
    FakeRoomTransport own;
    OrvoChannelImpl* other = joinedChannelOfItsOwn(own);
    ASSERT_NO_FATAL_FAILURE(preloadSevenToPlayAMinute(other));
    LogLineRecorder logs;
    std::atomic<bool> armed{true};
    RacingStart start;
    media().onCall("getMediaFileVolume", [&] {
        if (!armed.exchange(false))
            return;
        start.run(other, ding);
        EXPECT_TRUE(waitUntil([&] { return start.doneOrAsleep(logs, 1); }));
    });
    other->onAudioEffectFinish(7);
    drain();  // the report, and the hook that began the start, have run
    ASSERT_TRUE(start.thread.joinable());
    start.thread.join();
    media().onCall("getMediaFileVolume", [] {});

    EXPECT_THAT(unloadSevenAndLeave(other), ElementsAre("stopPlayMediaFile(7)"))
        << "the end report let go of the hold of the start that came after it";
}

} // namespace orvo::test
