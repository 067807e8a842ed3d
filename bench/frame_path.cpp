// Per-frame cost of the engine's frame path (a local video frame from the media engine to the
// registered video observers) at 720p and 1080p, with 0, 1 and 4 observers taking the I420
// frame or its RGB form. Counter ratio_to_libyuv: the path's time per frame over libyuv's bare
// I420-to-RGB conversion of the same frame, measured in the same run. Then the frames per
// second delivered from 8 remote streams while one observer takes 5 ms per frame, as a ratio
// to the frames the streams offer.
#include "include/IOrvoEngine.h"
#include "include/IVideoFrameObserver.h"
#include "platform/avcore/FrameStreamSpec.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/IMediaFrameObserver.h"
#include "platform/avcore/MediaEngineExports.h"
#include "platform/avcore/MediaEngineScript.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/FrameObservers.h"
#include "room/engine/GainStage.h"
#include "room/engine/IEngineCore.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace orvo;

namespace {

using Clock = std::chrono::steady_clock;

// The engine as the frame path sees it: no keystoning manager, no channels.
class BenchCore final : public IEngineCore {
public:
    bool isInitialized() const override { return true; }
    bool releaseStarted() const override { return false; }
    void onError(int, const std::string&) override {}
    ChannelMap& channels() override { return channels_; }
    IMediaEngine* mediaEngine() const override { return nullptr; }
    MediaEngineHold& mediaHold() override { return media_; }
    IAntiKeystoningMgr* keystoningMgr() const override { return nullptr; }
    IOrvoEngine& publicEngine() override { return *engine_; }
    bool onEngineThread() const override { return false; }
    void postToEngine(std::function<void()>) override {}
    int invokeOnEngine(std::function<int()>) override { return 0; }
    LogUploader* clientLogUploader() override { return nullptr; }
    EventHandlerSlot<IOrvoEngineEventHandler>& eventHandler() override { return handler_; }
    HttpTransferClient* transferClient() override { return nullptr; }
    IChannelTime& time() override { return channels_.time(); }

private:
    ChannelMap channels_;
    MediaEngineHold media_;  // holds none
    EventHandlerSlot<IOrvoEngineEventHandler> handler_;
    IOrvoEngine* engine_ = nullptr;
};

class TouchingObserver final : public IVideoFrameObserver {
public:
    void onFrame(const VideoFrame* frame, const char*) override { sum_ += frame->yBuffer[0]; }
    uint64_t sum_ = 0;
};

struct I420Frame {
    I420Frame(int width, int height)
        : y(static_cast<size_t>(width) * height, 82),
          u(static_cast<size_t>(width / 2) * (height / 2), 90),
          v(u.size(), 240) {
        frame.width = width;
        frame.height = height;
        frame.yStride = width;
        frame.uStride = frame.vStride = width / 2;
        frame.yBuffer = y.data();
        frame.uBuffer = u.data();
        frame.vBuffer = v.data();
    }
    std::vector<uint8_t> y, u, v;
    VideoFrame frame;
};

double bareConversionSeconds(const I420Frame& source, int rounds) {
    std::vector<uint8_t> rgb(static_cast<size_t>(source.frame.width) * source.frame.height * 4);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        libyuv::I420ToABGR(source.y.data(), source.frame.yStride, source.u.data(),
                           source.frame.uStride, source.v.data(), source.frame.vStride, rgb.data(),
                           source.frame.width * 4, source.frame.width, source.frame.height);
        benchmark::DoNotOptimize(rgb.data());
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
}

// Arguments: width, height, observers, whether they want RGB.
void BM_FramePath(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int observerCount = static_cast<int>(state.range(2));
    const bool wantRgb = state.range(3) != 0;
    I420Frame source(width, height);
    BenchCore core;
    GainStage recording("recording");
    GainStage playback("playback");
    FrameObservers observers(core, recording, playback);
    std::vector<TouchingObserver> sinks(static_cast<size_t>(observerCount));
    for (TouchingObserver& sink : sinks)
        observers.registerVideoFrameObserver(&sink, wantRgb);

    const double baseline = bareConversionSeconds(source, 20);
    int64_t frames = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        observers.onLocalVideoFrame(&source.frame, "camera0", false);
        ++frames;
    }
    const double perFrame = std::chrono::duration<double>(Clock::now() - start).count() /
                            static_cast<double>(frames);
    state.counters["ratio_to_libyuv"] = perFrame / baseline;
    state.counters["libyuv_us"] = baseline * 1e6;
    state.counters["path_us"] = perFrame * 1e6;
}

void frameSizes(benchmark::internal::Benchmark* bench) {
    for (const auto& size : {std::pair<int, int>{1280, 720}, std::pair<int, int>{1920, 1080}})
        for (int observers : {0, 1, 4})
            for (int rgb : {0, 1})
                if (observers > 0 || rgb == 0)
                    bench->Args({size.first, size.second, observers, rgb});
}


// The observer that stands for a slow application: 5 ms of work per frame.
class SlowObserver final : public IVideoFrameObserver {
public:
    void onRemoteFrame(const char*, const char*, int, int, const VideoFrame*) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

class CountingObserver final : public IVideoFrameObserver {
public:
    void onRemoteFrame(const char*, const char*, int, int, const VideoFrame*) override {
        ++frames;
    }
    std::atomic<int64_t> frames{0};
};

// The stand-in media engine's frames handed to the frame path, as the engine does.
class FramePathAdapter final : public IMediaFrameObserver {
public:
    explicit FramePathAdapter(FrameObservers& observers) : observers_(observers) {}
    void onLocalAudioFrame(AudioFrame* frame) override { observers_.onLocalAudioFrame(frame); }
    void onProcessAudioFrame(const char* channelId, const char* uid, int value,
                             AudioFrame* frame) override {
        observers_.onProcessAudioFrame(channelId, uid, value, frame);
    }
    void onLocalVideoFrame(VideoFrame* frame, const char* sourceId, bool flag) override {
        observers_.onLocalVideoFrame(frame, sourceId, flag);
    }
    void onRemoteVideoFrame(const char* channelId, const char* uid, const char* extra,
                            const char* streamTypeName, int value, VideoFrame* frame) override {
        observers_.onRemoteVideoFrame(channelId, uid, extra, streamTypeName, value, frame);
    }

private:
    FrameObservers& observers_;
};

// Frames per second delivered from 8 remote streams of 30 frames per second each (640 x 360)
// on their own media threads. Argument 1: one observer takes 5 ms per frame, which holds the
// observers' lock; 0: no slow observer (the baseline, ratio_to_unhindered 1 by definition).
void BM_RemoteFanOut(benchmark::State& state) {
    const bool slow = state.range(0) != 0;
    MediaEngineScript& script = MediaEngineScript::instance();
    script.reset();
    IMediaEngine* media = createMediaEngine("", "");
    BenchCore core;
    GainStage recording("recording");
    GainStage playback("playback");
    FrameObservers observers(core, recording, playback);
    FramePathAdapter adapter(observers);
    media->setFrameObserver(&adapter);
    CountingObserver counter;
    SlowObserver slowObserver;
    observers.registerVideoFrameObserver(&counter, false);
    if (slow)
        observers.registerVideoFrameObserver(&slowObserver, false);
    const std::chrono::milliseconds window(1000);
    double framesPerSecond = 0;
    for (auto _ : state) {
        std::vector<int> streams;
        for (int i = 0; i < 8; ++i) {
            FrameStreamSpec spec;
            spec.kind = FrameStreamKind::kRemoteVideo;
            spec.channelId = "room1";
            spec.uid = "u" + std::to_string(i);
            spec.width = 640;
            spec.height = 360;
            spec.framesPerSecond = 30;
            streams.push_back(script.startFrames(spec));
        }
        const int64_t before = counter.frames.load();
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(window);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        framesPerSecond = static_cast<double>(counter.frames.load() - before) / seconds;
        for (int handle : streams)
            script.stopStream(handle);
    }
    media->stop();
    destroyMediaEngine();
    state.counters["frames_per_second"] = framesPerSecond;
    state.counters["demanded_per_second"] = 8 * 30;
    state.counters["ratio_to_demand"] = framesPerSecond / (8 * 30);
}

} // namespace

BENCHMARK(BM_FramePath)->Apply(frameSizes)->ArgNames({"w", "h", "observers", "rgb"});
BENCHMARK(BM_RemoteFanOut)->Arg(0)->Arg(1)->ArgName("slow")->Iterations(1)->UseRealTime();
