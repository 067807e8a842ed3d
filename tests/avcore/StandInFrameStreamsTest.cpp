#include "tests/avcore/StandInEngineFixture.h"
#include "tests/engine/EngineFixture.h"  // threadCount
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace orvo::test {
namespace {

using StandInFrameStreamsTest = StandInEngineFixture;

// Counts by callback name, since one observer records the frames of all kinds of streams together.
size_t framesOf(const RecordingMediaObserver& observer, const std::string& callback) {
    size_t count = 0;
    for (const FrameArrival& frame : observer.frames())
        count += frame.callback == callback;
    return count;
}

TEST_F(StandInFrameStreamsTest, EachKindFeedsItsCallbackOnItsOwnMediaThread) {
    // The specs set values that differ from one another, so that swapped or dropped fields show up
    // in the labels. For the remote video, value 4 ends the frame labels, while stream id s-9
    // appears only in the first-frame event.
    FrameStreamSpec localVideo;
    // The stride is the width rounded up to a multiple of 16, and 100 is not one, so this row
    // tells stride and width apart. The remote width of 64 needs no padding.
    localVideo.width = 100;  // rows padded to 112 bytes
    localVideo.height = 50;
    localVideo.framesPerSecond = 100;
    // Shows up as the 1 at the end of both the frame labels and the first-frame arguments.
    localVideo.secondPath = true;
    FrameStreamSpec remoteVideo;
    remoteVideo.kind = FrameStreamKind::kRemoteVideo;
    remoteVideo.channelId = "room1";
    remoteVideo.uid = "u2";
    remoteVideo.extra = "x";
    remoteVideo.streamTypeName = "screen";
    remoteVideo.streamId = "s-9";
    remoteVideo.value = 4;
    remoteVideo.width = 64;
    remoteVideo.height = 36;
    remoteVideo.framesPerSecond = 100;
    remoteVideo.y = 235;
    remoteVideo.u = 128;
    remoteVideo.v = 128;
    FrameStreamSpec localAudio;
    localAudio.kind = FrameStreamKind::kLocalAudio;
    localAudio.channels = 2;
    FrameStreamSpec playout;
    playout.kind = FrameStreamKind::kPlayoutAudio;
    playout.sampleRate = 16000;
    FrameStreamSpec remoteAudio;
    remoteAudio.kind = FrameStreamKind::kRemoteAudio;
    remoteAudio.channelId = "room1";
    remoteAudio.uid = "u3";
    remoteAudio.value = 7;
    remoteAudio.amplitude = 20000;

    // One stream kind with all that is expected of it. An empty firstEvent means the kind must
    // raise no event at all, which holds for playout audio.
    struct Row {
        FrameStreamSpec spec;
        const char* callback;
        const char* labels;
        const char* thread;
        const char* firstEvent;  // empty: none
        const char* firstArguments;
    };
    const Row rows[] = {
        {localVideo, "onLocalVideoFrame", "camera0,1", "avcore_lvideo", "onFirstLocalVideoFrame",
         "100,50,camera0,1"},
        {remoteVideo, "onRemoteVideoFrame", "room1,u2,x,screen,4", "avcore_rvideo",
         "onFirstRemoteVideoFrame", "room1,u2,x,screen,s-9,64,36"},
        {localAudio, "onLocalAudioFrame", "", "avcore_laudio", "onFirstLocalAudioFrame", ""},
        {playout, "onPlayoutAudioFrame", "", "avcore_paudio", "", ""},
        {remoteAudio, "onProcessAudioFrame", "room1,u3,7", "avcore_raudio",
         "onFirstRemoteAudioFrame", "room1,u3"},
    };
    // Taken by value, because the pass sets a frame limit on its own copy of the spec.
    for (Row row : rows) {
        SCOPED_TRACE(row.callback);
        // A new observer for each pass lets frames and events be counted from zero, without
        // leftovers of the previous kind.
        RecordingMediaObserver fresh;
        engine_->setObserver(&fresh);
        engine_->setFrameObserver(&fresh);
        row.spec.frameLimit = 3;
        const int handle = script().startFrames(row.spec);
        ASSERT_GT(handle, 0);
        ASSERT_TRUE(fresh.waitFrames(3));
        // The stream has used up its limit of 3 by now, yet its handle must still be known and
        // stoppable. Stopping first also settles the records read below.
        ASSERT_TRUE(script().stopStream(handle));
        const std::vector<FrameArrival> frames = fresh.frames();
        ASSERT_EQ(frames.size(), 3u);  // the limit ends the stream
        std::set<std::thread::id> threads;
        for (const FrameArrival& frame : frames) {
            EXPECT_EQ(frame.callback, row.callback);
            EXPECT_EQ(frame.labels, row.labels);
            EXPECT_EQ(frame.threadName, row.thread);
            EXPECT_NE(frame.threadId, std::this_thread::get_id());
            threads.insert(frame.threadId);
            const FrameStreamSpec& spec = row.spec;
            if (spec.kind == FrameStreamKind::kLocalVideo ||
                spec.kind == FrameStreamKind::kRemoteVideo) {
                EXPECT_EQ(frame.width, spec.width);
                EXPECT_EQ(frame.height, spec.height);
                // The exact padding is left open: any multiple of 16 that holds a full row passes.
                EXPECT_EQ(frame.yStride % 16, 0);
                EXPECT_GE(frame.yStride, spec.width);
                EXPECT_TRUE(frame.uniform);
                EXPECT_EQ(frame.firstY, spec.y);
                EXPECT_EQ(frame.lastY, spec.y);
                EXPECT_EQ(frame.firstU, spec.u);
                EXPECT_EQ(frame.firstV, spec.v);
            } else {
                // An audio frame holds 10 ms, a hundredth of the sample rate per channel: 160
                // samples for the playout stream at 16000.
                EXPECT_EQ(frame.samples, spec.sampleRate / 100);
                EXPECT_EQ(frame.channels, spec.channels);
                EXPECT_EQ(frame.samplesPerSec, spec.sampleRate);
                // The first half of the frame is expected at plus the amplitude and the second
                // half at minus it, so 20000 and -20000 for the remote stream.
                EXPECT_EQ(frame.firstSample, spec.amplitude);
                EXPECT_EQ(frame.secondHalfSample, -spec.amplitude);
            }
        }
        EXPECT_EQ(threads.size(), 1u);
        // The first-frame event comes once, on the stream's thread, before its first frame.
        const std::vector<MediaEvent> events = fresh.events();
        if (*row.firstEvent) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].name, row.firstEvent);
            EXPECT_EQ(events[0].arguments, row.firstArguments);
            EXPECT_EQ(events[0].threadId, frames[0].threadId);
        } else {
            EXPECT_TRUE(events.empty());
        }
    }
    // The observer of the last pass is gone with the loop, so the engine gets back the fixture's,
    // which lives until after TearDown.
    engine_->setObserver(&observer_);
    engine_->setFrameObserver(&observer_);
}

TEST_F(StandInFrameStreamsTest, FramesAreRefilledAfterAnObserverWroteIntoThem) {
    // Spoils each frame the way a real observer might when it edits in place. If the stream reused
    // the frame without filling it again, the second arrival would carry the values written here.
    observer_.reactToVideo([](VideoFrame* frame) {
        frame->yBuffer[0] = 0;
        frame->width = 1;
    });
    FrameStreamSpec spec;
    spec.framesPerSecond = 200;
    spec.frameLimit = 2;
    const int handle = script().startFrames(spec);
    ASSERT_TRUE(observer_.waitFrames(2));
    script().stopStream(handle);
    for (const FrameArrival& frame : observer_.frames()) {
        EXPECT_EQ(frame.firstY, spec.y);
        EXPECT_EQ(frame.width, spec.width);
    }
}

TEST_F(StandInFrameStreamsTest, StreamsRunSideBySideAndAStoppedOneDeliversNothingMore) {
    FrameStreamSpec spec;
    spec.kind = FrameStreamKind::kRemoteVideo;
    spec.channelId = "room1";
    spec.framesPerSecond = 200;
    std::vector<int> handles;
    // One spec is changed and passed again, so each stream has to keep the uid it was started
    // with. The wait below reaches three labels only if they do.
    for (const char* uid : {"u1", "u2", "u3"}) {
        spec.uid = uid;
        handles.push_back(script().startFrames(spec));
    }
    EXPECT_EQ(script().runningStreams(), 3);
    ASSERT_TRUE(waitUntil([&] {
        std::map<std::string, int> perUser;
        for (const FrameArrival& frame : observer_.frames())
            ++perUser[frame.labels];
        return perUser.size() == 3 && std::all_of(perUser.begin(), perUser.end(),
                                                  [](const auto& e) { return e.second >= 3; });
    }));
    ASSERT_TRUE(script().stopStream(handles[0]));
    // A handle is good for one stop; the second must report that there is nothing left to stop.
    EXPECT_FALSE(script().stopStream(handles[0]));
    // Groups thread ids by label: one id per label shows that a stream stays on its thread, and
    // three ids in all show that no two streams share one.
    std::map<std::string, std::set<std::thread::id>> threads;
    for (const FrameArrival& frame : observer_.frames())
        threads[frame.labels].insert(frame.threadId);
    std::set<std::thread::id> all;
    for (const auto& entry : threads) {
        EXPECT_EQ(entry.second.size(), 1u) << entry.first;
        all.insert(entry.second.begin(), entry.second.end());
    }
    EXPECT_EQ(all.size(), 3u);  // one media thread per stream

    const auto fromFirst = [&] {
        size_t count = 0;
        for (const FrameArrival& frame : observer_.frames())
            count += frame.labels == "room1,u1,,video,0";
        return count;
    };
    // Taken after stopStream has returned, so a frame still on its way at that moment would raise
    // the count and fail the comparison.
    const size_t stoppedAt = fromFirst();
    // Ten more frames of the others, and none of the stopped one among them.
    const size_t total = observer_.frames().size();
    // Waiting for frames of the two running streams proves that time has passed, which a bare
    // comparison would not.
    ASSERT_TRUE(observer_.waitFrames(total + 10));
    EXPECT_EQ(fromFirst(), stoppedAt);
}

TEST_F(StandInFrameStreamsTest, StoppingTheEngineEndsEveryStream) {
    FrameStreamSpec video;
    video.framesPerSecond = 200;
    FrameStreamSpec audio;
    audio.kind = FrameStreamKind::kLocalAudio;
    StatisticsReport report;
    report.channelId = "room1";
    report.intervalMs = 5;
    script().startFrames(video);
    script().startFrames(audio);
    script().startStatistics(report);
    ASSERT_TRUE(observer_.waitFrames(6));
    ASSERT_TRUE(observer_.waitFor("onRtcStats"));
    engine_->stop();
    EXPECT_EQ(script().runningStreams(), 0);
    // Both totals are taken after stop has returned and serve as the baseline for whatever might
    // still trickle in.
    const size_t frames = observer_.frames().size();
    const size_t events = observer_.events().size();
    // A stream started afterwards runs, and nothing of the stopped ones comes with it.
    FrameStreamSpec probe;
    // Playout audio raises no first-frame event, so the probe may add exactly one frame and must
    // leave the event count as it is.
    probe.kind = FrameStreamKind::kPlayoutAudio;
    probe.frameLimit = 1;
    const int probeHandle = script().startFrames(probe);
    ASSERT_TRUE(observer_.waitFrames(frames + 1));
    EXPECT_TRUE(script().stopStream(probeHandle));
    EXPECT_EQ(observer_.frames().size(), frames + 1);
    EXPECT_EQ(observer_.frames().back().callback, "onPlayoutAudioFrame");
    EXPECT_EQ(observer_.events().size(), events);
}

TEST_F(StandInFrameStreamsTest, DestroyingTheEngineLeavesNoStreamThreadAndNoDelivery) {
    script().drainEvents();  // the script's own media thread exists from here on
    // The baseline is taken after the drain; otherwise the script's own media thread would look
    // like a leftover stream thread.
    const int baseline = threadCount();
    FrameStreamSpec spec;
    spec.framesPerSecond = 500;
    for (FrameStreamKind kind : {FrameStreamKind::kLocalVideo, FrameStreamKind::kRemoteVideo,
                                 FrameStreamKind::kLocalAudio, FrameStreamKind::kRemoteAudio}) {
        spec.kind = kind;
        script().startFrames(spec);
    }
    ASSERT_TRUE(observer_.waitFrames(20));
    // Must join or end all four stream threads before returning, since the thread count is
    // compared at once. TearDown calls it a second time.
    destroyMediaEngine();
    EXPECT_EQ(threadCount(), baseline);
    const size_t frames = observer_.frames().size();
    // Real handles are above 0, so 0 stands for a refused start.
    EXPECT_EQ(script().startFrames(spec), 0);  // no live engine
    EXPECT_EQ(script().runningStreams(), 0);
    EXPECT_EQ(observer_.frames().size(), frames);
}

TEST_F(StandInFrameStreamsTest, ObserversChangeAndStreamsComeAndGoWhileFramesFlow) {
    RecordingMediaObserver other;
    std::atomic<bool> done{false};
    // Each pass ends with observer_ in both places. Whenever the loop stops, the engine no longer
    // points to other, which is destroyed at the end of the test.
    std::thread swapper([&] {
        while (!done) {
            engine_->setFrameObserver(&other);
            engine_->setObserver(nullptr);
            engine_->setFrameObserver(&observer_);
            engine_->setObserver(&observer_);
        }
    });
    // Starts and stops short streams at a high rate, so that starts, stops and deliveries overlap
    // with the observer changes.
    std::thread starter([&] {
        FrameStreamSpec spec;
        spec.kind = FrameStreamKind::kRemoteAudio;
        spec.channelId = "room1";
        spec.framesPerSecond = 1000;
        for (int round = 0; round < 20; ++round) {
            const int handle = script().startFrames(spec);
            std::this_thread::yield();
            script().stopStream(handle);
        }
    });
    FrameStreamSpec video;
    video.framesPerSecond = 500;
    video.width = 32;
    video.height = 16;
    const int handle = script().startFrames(video);
    starter.join();
    // Frames delivered while other is set do not count here, and the remote audio ones are
    // filtered out, so this polls instead of expecting a fixed total. The swapper keeps running
    // until the five frames are in.
    ASSERT_TRUE(waitUntil([&] { return framesOf(observer_, "onLocalVideoFrame") >= 5; }));
    done = true;
    swapper.join();
    script().stopStream(handle);
    EXPECT_EQ(script().runningStreams(), 0);
}

} // namespace
} // namespace orvo::test
