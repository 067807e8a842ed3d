#include "include/OrvoBase.h"
#include "platform/thread/Event.h"
#include "room/OrvoChannelImpl.h"
#include "room/channel/LeaveSequence.h"
#include "tests/engine/EngineRoomFixture.h"
#include "tests/engine/RecordingFrameObservers.h"
#include "tests/support/TextOccurrences.h"
#include "tests/support/ThreadAsleep.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace orvo::test {
namespace {

// The engine joined to a room of the loopback room server on a clock that moves only when the
// test moves it, so a release's leave waits in its pause as long as the test likes.
class EngineCallsDuringReleaseTest : public EngineRoomFixture {
protected:
    // Joins the room, then releases the engine without waiting; returns once the channel has
    // said goodbye and waits in its pause. The engine stays reachable as `released`.
    void releaseIntoThePause(const std::string& loopback) {
        roomServer.reset();  // an earlier row's, on the same address
        recorder.clear();
        engine_->setChannelTimeForTest(&channelTime);
        ASSERT_NO_FATAL_FAILURE(joinRoomServerQuietly(loopback, "room1", "u1"));
        const size_t leaves = occurrences(printedText(), ": leaveRoom ") + 1;
        releaseWithoutWaiting();
        ASSERT_TRUE(waitUntil([&] {
            return occurrences(printedText(), ": leaveRoom ") == leaves &&
                   channelTime.delayedWaiting() >= 1;
        }));
    }

    // release(false) of the fixture's engine, which stays reachable as `released`.
    void releaseWithoutWaiting() {
        released = engine_;
        releaseEngine(false);
    }

    // True once the released engine has been deleted.
    bool waitForTheDeletion() {
        return waitForDestructorStart(asyncReleaseFrom_) && waitForEngineDeletions();
    }

    // Ends the pause; true once the released engine has been deleted.
    bool endThePause() {
        channelTime.advance(LeaveSequence::kLeavePauseMs);
        return waitForTheDeletion();
    }

    // The media engine heard the channel leave before it was destroyed, each once.
    static bool channelLeftBeforeTheMediaEngineWent() {
        const std::vector<std::string> methods = media().journal().methods();
        const auto leave = std::find(methods.begin(), methods.end(), "leaveChannel");
        const auto destroy = std::find(methods.begin(), methods.end(), "destroyMediaEngine");
        return std::count(methods.begin(), methods.end(), "leaveChannel") == 1 &&
               std::count(methods.begin(), methods.end(), "destroyMediaEngine") == 1 &&
               leave < destroy;
    }

    // What became of a call held inside the media engine.
    struct HeldCall {
        bool inside = false;           // the call reached the media engine's method
        bool destroyedInside = false;  // the media engine was destroyed while it was there
        int result = -100;
    };

    // Makes call from a thread of its own and holds it inside the media engine's method while
    // meanwhile runs on the test's thread; then lets it go on.
    HeldCall callHeldInside(const char* method, const std::function<int(OrvoEngineImpl&)>& call,
                            const std::function<void()>& meanwhile) {
        std::atomic<bool> inside{false};
        std::atomic<bool> meanwhileDone{false};
        std::atomic<bool> destroyedInside{false};
        media().onCall(method, [&] {
            inside = true;
            waitUntil([&] { return meanwhileDone.load(); });
            // Nothing but this call keeps the media engine any more: a destruction that does
            // not wait for it comes within the deadline.
            destroyedInside = waitUntil(
                [] { return media().journal().count("destroyMediaEngine") > 0; },
                std::chrono::milliseconds(500));
        });
        OrvoEngineImpl* engine = engine_;
        std::atomic<int> result{-100};
        std::thread caller([&] { result = call(*engine); });
        HeldCall held;
        held.inside = waitUntil([&] { return inside.load(); });
        if (held.inside)
            meanwhile();
        meanwhileDone = true;
        caller.join();
        media().onCall(method, [] {});
        held.destroyedInside = destroyedInside;
        held.result = result;
        return held;
    }

    OrvoEngineImpl* released = nullptr;
};

} // namespace

// A second release while the first one's channel pauses in its leave neither ends the release
// early nor deletes the engine a second time: from another thread a waiting one returns once
// the first has ended, one that does not wait returns at once; from the engine thread's
// callbacks it only returns.
TEST_F(EngineCallsDuringReleaseTest, ASecondReleaseDuringTheFirstOnesPauseDeletesNothing) {
    const struct {
        const char* name;
        bool sync;
        bool fromCallback;
    } rows[] = {
        {"waiting, from another thread", true, false},
        {"not waiting, from another thread", false, false},
        {"waiting, from an engine callback", true, true},
        {"not waiting, from an engine callback", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (released) {
            ASSERT_NO_FATAL_FAILURE(startFreshEngine());
        }
        ASSERT_NO_FATAL_FAILURE(releaseIntoThePause("127.0.0.133"));
        const int deletionsBefore = keystoningDeletions();
        OrvoEngineImpl* engine = released;

        std::atomic<bool> returned{false};
        std::atomic<bool> waitedForTheFirst{false};
        std::thread caller;
        if (row.fromCallback) {
            RecordingEventHandler trigger;
            ASSERT_TRUE(engine->registerEventHandler(&trigger));
            trigger.reactWith([&](int) {
                engine->release(row.sync);
                returned = true;
            });
            engine->onError(1, "release again");
            ASSERT_TRUE(trigger.waitForErrors(1));
            ASSERT_TRUE(engine->unregisterEventHandler());
        } else if (row.sync) {
            std::atomic<pid_t> tid{0};
            caller = std::thread([&] {
                tid = static_cast<pid_t>(gettid());
                engine->release(true);
                waitedForTheFirst = channelLeftBeforeTheMediaEngineWent();
                returned = true;
            });
            ASSERT_TRUE(waitUntil([&] { return returned || (tid && isThreadAsleep(tid)); }));
        } else {
            engine->release(false);
            returned = true;
        }
        // Nothing of the release has ended while the channel still pauses.
        engine->Invoke([] {});
        EXPECT_EQ(returned.load(), row.fromCallback || !row.sync);
        EXPECT_EQ(media().journal().count("destroyMediaEngine"), 0);

        ASSERT_TRUE(endThePause());
        if (caller.joinable())
            caller.join();
        EXPECT_TRUE(returned);
        EXPECT_TRUE(channelLeftBeforeTheMediaEngineWent());
        if (row.sync && !row.fromCallback) {
            EXPECT_TRUE(waitedForTheFirst);
        }
        EXPECT_EQ(keystoningDeletions(), deletionsBefore + 1);
    }
}

// createRtcEngine hands back the engine being released until its release has ended; an
// initialize of it is refused with the not-initialised code and starts nothing, so the
// release's tail finds nothing of it to end, and the next engine starts as a new one.
TEST_F(EngineCallsDuringReleaseTest, InitializeOfTheEngineBeingReleasedIsRefused) {
    ASSERT_NO_FATAL_FAILURE(releaseIntoThePause("127.0.0.136"));
    ASSERT_EQ(createRtcEngine(), released);
    InitContext again = context();
    EXPECT_EQ(released->initialize(&again), kOrvoErrNotInitialized);
    EXPECT_EQ(media().journal().count("createMediaEngine"), 1);

    ASSERT_TRUE(endThePause());
    EXPECT_TRUE(handler_.errors().empty());
    engine_ = static_cast<OrvoEngineImpl*>(createRtcEngine());
    ASSERT_NE(engine_, nullptr);
    ASSERT_EQ(engine_->initialize(&again), 0);
    EXPECT_NE(media().liveEngine(), nullptr);
}

// The usual end of an application, leaveChannel and then release, reports no error when the
// release's front part comes before the posted leave has run: the release leaves the channel.
TEST_F(EngineCallsDuringReleaseTest, ALeaveJustBeforeTheReleaseReportsNoError) {
    engine_->setChannelTimeForTest(&channelTime);
    ASSERT_NO_FATAL_FAILURE(joinRoomServerQuietly("127.0.0.213", "room1", "u1"));
    Event busy(true, false);
    engine_->PostTask([&busy] { busy.Wait(Event::kForever); });
    ASSERT_EQ(engine_->leaveChannel(), 0);
    releaseWithoutWaiting();
    busy.Set();
    ASSERT_TRUE(waitUntil([&] { return channelTime.delayedWaiting() >= 1; }));
    ASSERT_TRUE(endThePause());
    EXPECT_TRUE(channelLeftBeforeTheMediaEngineWent());
    EXPECT_EQ(recorder.textsStarting("onError"), std::vector<std::string>{});
}

// Before the release body has run (the engine thread busy), the engine is already on its way
// out: initialize answers the not-initialised code instead of "initialised already", and the
// volume calls make no fader that the release would have to delete.
TEST_F(EngineCallsDuringReleaseTest, CallsAfterTheReleasesFrontPartAreRefused) {
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    ASSERT_EQ(engine_->adjustRecordingSignalVolume(50), 0);
    ASSERT_EQ(media().liveFaders(), 1);
    Event busy(true, false);
    engine_->PostTask([&busy] { busy.Wait(Event::kForever); });
    releaseWithoutWaiting();
    EXPECT_EQ(media().liveFaders(), 0);

    EXPECT_EQ(released->initialize(&init), kOrvoErrNotInitialized);
    EXPECT_EQ(released->adjustRecordingSignalVolume(50), kOrvoFailed);
    EXPECT_EQ(released->adjustPlaybackSignalVolume(50), kOrvoFailed);
    EXPECT_EQ(released->setPlaybackFaderGain(0.5f), kOrvoFailed);
    EXPECT_EQ(media().liveFaders(), 0);
    EXPECT_EQ(media().journal().count("create_audio_fader"), 1);
    busy.Set();
    ASSERT_TRUE(waitForTheDeletion());
}

// A call from an application thread that is inside the media engine when the release comes
// keeps it: the media engine is destroyed only once the call has left it, and the release then
// ends as usual.
TEST_F(EngineCallsDuringReleaseTest, AReleaseDestroysTheMediaEngineOnlyOnceACallInsideItHasLeft) {
    int samples = 0;
    int format = 0;
    WindowInfo* windows = nullptr;
    int windowCount = 0;
    const struct {
        const char* method;  // the media engine's, where the call is held
        std::function<int(OrvoEngineImpl&)> call;
    } rows[] = {
        {"pushAudioFrame",
         [&](OrvoEngineImpl& e) { return e.pushAudioFrame(&samples, &format, 1); }},
        {"setLocalVoicePitch", [](OrvoEngineImpl& e) { return e.setLocalVoicePitch(1.5); }},
        {"getValidWindowList",
         [&](OrvoEngineImpl& e) { return e.getValidWindowList(&windows, &windowCount, 0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        if (released) {
            ASSERT_NO_FATAL_FAILURE(startFreshEngine());
        }
        InitContext init = context();
        ASSERT_EQ(engine_->initialize(&init), 0);
        // The engine thread runs the release at once (no channel pauses).
        const HeldCall held =
            callHeldInside(row.method, row.call, [this] { releaseWithoutWaiting(); });
        ASSERT_TRUE(held.inside);
        EXPECT_FALSE(held.destroyedInside);
        EXPECT_EQ(held.result, 0);
        ASSERT_TRUE(waitForTheDeletion());
        EXPECT_EQ(media().journal().count("destroyMediaEngine"), 1);
    }
}

// A default channel's call from an application thread that is inside the media engine when
// the release comes keeps it as well: the channel leaves and its pause ends meanwhile, and the
// media engine is destroyed only once the call has left it.
TEST_F(EngineCallsDuringReleaseTest,
       AReleaseDestroysTheMediaEngineOnlyOnceAChannelCallInsideItHasLeft) {
    LiveTranscoding transcoding;
    transcoding.streamCount = 1;  // its empty source id names the default video source
    const ScreenCaptureParameters screen;
    const struct {
        const char* method;  // the media engine's, where the call is held
        std::function<int(OrvoEngineImpl&)> call;
        int result;
    } rows[] = {
        {"setRemoteRenderMode",
         [](OrvoEngineImpl& e) { return e.setRemoteRenderMode("u2", 1, 0); }, 0},
        {"getMovieInfo", [](OrvoEngineImpl& e) { return e.getMovieInfo("film.mp4", 1, 2); }, 0},
        {"setMediaFileVolume",
         [](OrvoEngineImpl& e) { return e.adjustMoviePlayoutVolume("film.mp4", 50); },
         -1},  // the media engine's answer for a movie it does not play
        {"isSourceInUse",
         [&](OrvoEngineImpl& e) { return e.startScreenCaptureByDisplayId(1, &screen); }, 0},
        {"addExtWindowID",
         [](OrvoEngineImpl& e) {
             e.addExtWindowID(5);
             return 0;
         },
         0},
        // The release's leave began while the call was inside: the request is refused instead
        // of following "leaveRoom".
        {"getDefaultVideoSourceId",
         [&](OrvoEngineImpl& e) { return e.setLiveTranscoding(&transcoding); }, 113},
        // The application's own channel objects are called without a forwarder.
        {"getDefaultVideoSourceId",
         [](OrvoEngineImpl& e) {
             return e.channelMapForTest().defaultChannel()->setPublishStreamInfo("{}", nullptr);
         },
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        if (released) {
            ASSERT_NO_FATAL_FAILURE(startFreshEngine());
        }
        roomServer.reset();  // an earlier row's, on the same address
        recorder.clear();
        engine_->setChannelTimeForTest(&channelTime);
        ASSERT_NO_FATAL_FAILURE(joinRoomServerQuietly("127.0.0.131", "room1", "u1"));
        const size_t leaves = occurrences(printedText(), ": leaveRoom ") + 1;
        // The release's leave says goodbye and its pause ends while the call is inside.
        const HeldCall held = callHeldInside(row.method, row.call, [&] {
            releaseWithoutWaiting();
            EXPECT_TRUE(waitUntil([&] {
                return occurrences(printedText(), ": leaveRoom ") == leaves &&
                       channelTime.delayedWaiting() >= 1;
            }));
            channelTime.advance(LeaveSequence::kLeavePauseMs);
        });
        ASSERT_TRUE(held.inside);
        EXPECT_FALSE(held.destroyedInside);
        EXPECT_EQ(held.result, row.result);
        ASSERT_TRUE(waitForTheDeletion());
        EXPECT_TRUE(channelLeftBeforeTheMediaEngineWent());
    }
}

// An application's own channel (from createChannel) that a call from another thread is inside
// when the channel or the whole engine is released lives until that call has returned.
TEST_F(EngineCallsDuringReleaseTest, AnApplicationChannelLivesUntilACallInsideItHasReturned) {
    const struct {
        const char* name;
        bool releaseTheEngine;  // else the channel's own release
    } rows[] = {
        {"the channel released", false},
        {"the engine released", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InitContext init = context();
        ASSERT_EQ(engine_->initialize(&init), 0);
        IOrvoChannel* channel = engine_->createChannel("side");
        ASSERT_NE(channel, nullptr);
        OrvoEngineImpl* engine = engine_;
        const HeldCall held = callHeldInside(
            "getDefaultVideoSourceId",
            [channel](OrvoEngineImpl&) { return channel->setPublishStreamInfo("{}", nullptr); },
            [&] {
                if (row.releaseTheEngine)
                    releaseWithoutWaiting();
                else
                    channel->release();
                engine->Invoke([] {});  // the release's body has run
                EXPECT_FALSE(engine->channelMapForTest().channelById("side"));
            });
        ASSERT_TRUE(held.inside);
        EXPECT_FALSE(held.destroyedInside);
        EXPECT_EQ(held.result, 0);
        if (row.releaseTheEngine) {
            ASSERT_TRUE(waitForTheDeletion());
        }
    }
}

// The application may free its frame observers once release has returned: the frames the
// media engine still delivers while the release's leave pauses reach none of them.
TEST_F(EngineCallsDuringReleaseTest, NoFrameReachesAnObserverOnceReleaseHasReturned) {
    engine_->setChannelTimeForTest(&channelTime);
    ASSERT_NO_FATAL_FAILURE(joinRoomServerQuietly("127.0.0.196", "room1", "u1"));
    RecordingFrameObserver observer;
    engine_->registerVideoFrameObserver(&observer, false);
    engine_->registerVideoFrameObserver(&observer, true);
    engine_->registerAudioFrameObserver(&observer);
    engine_->registerPacketObserver(&observer, false);
    FrameStreamSpec video;
    video.framesPerSecond = 200;
    video.width = 64;
    video.height = 48;
    FrameStreamSpec audio;
    audio.kind = FrameStreamKind::kLocalAudio;
    const int videoStream = media().startFrames(video);
    const int audioStream = media().startFrames(audio);
    ASSERT_TRUE(waitUntil([&] { return observer.count() > 0; }));

    releaseWithoutWaiting();
    const size_t seenAtRelease = observer.count();
    // Every local video frame passes the keystone correction first, observers or not.
    const int correctedAtRelease = KeystoningScript::instance().journal().count("processFrame");
    EXPECT_TRUE(waitUntil([&] {
        return KeystoningScript::instance().journal().count("processFrame") >
               correctedAtRelease + 20;
    }));
    EXPECT_EQ(observer.count(), seenAtRelease);
    EXPECT_TRUE(media().stopStream(videoStream));
    EXPECT_TRUE(media().stopStream(audioStream));
    ASSERT_TRUE(endThePause());
}

} // namespace orvo::test
