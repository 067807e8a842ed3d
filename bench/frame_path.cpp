// Per-frame cost of the engine's frame path (a local video frame from the media engine to the
// registered video observers) at 720p and 1080p, with 0, 1 and 4 observers taking the I420
// frame or its RGB form. Counter ratio_to_libyuv: the path's time per frame over libyuv's bare
// I420-to-RGB conversion of the same frame, measured in the same run.
#include "include/IOrvoEngine.h"
#include "include/IVideoFrameObserver.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/FrameObservers.h"
#include "room/engine/GainStage.h"
#include "room/engine/IEngineCore.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <chrono>
#include <cstdint>
#include <vector>

using namespace orvo;

namespace {

using Clock = std::chrono::steady_clock;

// The engine as the frame path sees it: no keystoning manager, no channels.
class BenchCore final : public IEngineCore {
public:
    bool isInitialized() const override { return true; }
    void onError(int, const std::string&) override {}
    ChannelMap& channels() override { return channels_; }
    IMediaEngine* mediaEngine() const override { return nullptr; }
    IAntiKeystoningMgr* keystoningMgr() const override { return nullptr; }
    IOrvoEngine& publicEngine() override { return *engine_; }
    bool onEngineThread() const override { return false; }
    void postToEngine(std::function<void()>) override {}
    int invokeOnEngine(std::function<int()>) override { return 0; }

private:
    ChannelMap channels_;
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

} // namespace

BENCHMARK(BM_FramePath)->Apply(frameSizes)->ArgNames({"w", "h", "observers", "rgb"});
