// Media-engine events on their way to the application: from a media thread's observer call
// to the channel handler's callback on the engine thread. Latency of one event at a time (p50,
// p99), and events per second when 50 remote streams each send a burst of events whose
// arguments are as large as a statistics record. Counters x_bare_handoff and x_bare_posts are
// ratios to a bare thread hand-off of the thread platform measured in the same run: a blocking
// invoke on an idle thread for the latency, and the same number of empty posted closures for
// the rate.
#include "include/IOrvoChannel.h"
#include "include/IOrvoChannelEventHandler.h"
#include "include/IOrvoEngineEventHandler.h"
#include "include/OrvoSdk.h"
#include "include/OrvoStats.h"
#include "platform/avcore/IMediaEngineObserver.h"
#include "platform/avcore/MediaEngineScript.h"
#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/Event.h"
#include "platform/thread/Thread.h"
#include "room/OrvoEngineImpl.h"
#include "tests/support/BareHandoff.h"
#include "tests/support/LatencyPercentiles.h"
#include "tests/support/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace orvo;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStreams = 50;
constexpr int kEventsPerStream = 200;
// A state change that makes no event report, so only the way to the application is timed.
constexpr int kDecoding = 1;

// Counts the remote video states the application hears and wakes a waiter at a target.
class CountingHandler : public IOrvoChannelEventHandler {
public:
    void onRemoteVideoStateChanged(IOrvoChannel*, const char*, int, const char*, int, int,
                                   const char*) override {
        if (heard_.fetch_add(1) + 1 == target_.load())
            reached_.Set();
    }
    // Arms the wait for `count` more events.
    void expect(int count) {
        reached_.Reset();
        target_.store(heard_.load() + count);
    }
    bool wait() { return reached_.Wait(10000); }

private:
    std::atomic<int> heard_{0};
    std::atomic<int> target_{-1};
    Event reached_{false, false};
};

// One initialised engine over the stand-in media engine with a channel and its handler; the
// library logs to a file of its own.
struct World {
    World() {
        setSdkEnableLoggers(1, false);
        setSdkLogFile(logs.file("orvokit.log").c_str());
        MediaEngineScript::instance().reset();
        engine = static_cast<OrvoEngineImpl*>(createRtcEngine());
        InitContext context;
        context.handler = &engineHandler;
        context.appId = "0123456789abcdef0123456789abcdef";
        context.parameters = R"({"server":"127.0.0.61"})";
        ok = engine && engine->initialize(&context) == kOrvoOk;
        channel = ok ? engine->createChannel("bench") : nullptr;
        ok = ok && channel && MediaEngineScript::instance().observer();
        if (ok)
            channel->registerEventHandler(&handler);
        // Texts as long as a remote video statistics record, as such an event carries.
        const std::string padding(sizeof(RemoteVideoStats), 'x');
        for (int i = 0; i < kStreams; ++i) {
            uids.push_back("user" + std::to_string(i));
            connections.push_back(uids.back() + ":video:" + padding);
        }
    }
    ~World() {
        if (channel)
            channel->registerEventHandler(nullptr);
        if (channel)
            channel->release();
        if (engine)
            engine->release(true);
    }
    void raise(int stream) {
        MediaEngineScript::instance().observer()->onRemoteVideoStateChanged(
            "bench", uids[stream].c_str(), "video", connections[stream].c_str(), kDecoding, 0);
    }

    ScratchFolder logs{"orvo_bench_media_events"};
    OrvoEngineImpl* engine = nullptr;
    IOrvoChannel* channel = nullptr;
    struct QuietEngineHandler : IOrvoEngineEventHandler {
    } engineHandler;
    CountingHandler handler;
    std::vector<std::string> uids;
    std::vector<std::string> connections;
    bool ok = false;
};

World& world() {
    static World instance;
    return instance;
}

// The baseline rate: `count` empty closures posted to an idle thread of the platform.
double barePostsPerSecond(int count) {
    Thread thread;
    thread.Start();
    AsyncInvoker invoker;
    std::atomic<int> ran{0};
    Event done(false, false);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i)
        invoker.AsyncInvoke(&thread, [&ran, &done, count] {
            if (ran.fetch_add(1) + 1 == count)
                done.Set();
        });
    done.Wait(10000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    thread.Stop();
    return count / seconds;
}

// One event at a time from a media thread, timed until the application's callback has run.
void BM_EventToCallbackLatency(benchmark::State& state) {
    World& w = world();
    if (!w.ok) {
        state.SkipWithError("engine not initialised");
        return;
    }
    std::vector<double> millis;
    int stream = 0;
    for (auto _ : state) {
        w.handler.expect(1);
        const Clock::time_point start = Clock::now();
        w.raise(stream);
        if (!w.handler.wait()) {
            state.SkipWithError("callback did not come");
            return;
        }
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        stream = (stream + 1) % kStreams;
    }
    const LatencyPercentiles percentiles = LatencyPercentiles::of(millis);
    const double bare = bareHandoffMillis();
    state.counters["p50_ms"] = percentiles.p50;
    state.counters["p99_ms"] = percentiles.p99;
    state.counters["bare_handoff_ms"] = bare;
    state.counters["x_bare_handoff"] = bare > 0 ? percentiles.p50 / bare : 0;
}
BENCHMARK(BM_EventToCallbackLatency)->Iterations(2000)->UseRealTime();

// 50 streams' bursts raised from two media threads, until the application heard them all.
void BM_FiftyStreamsEventsPerSecond(benchmark::State& state) {
    World& w = world();
    if (!w.ok) {
        state.SkipWithError("engine not initialised");
        return;
    }
    constexpr int kTotal = kStreams * kEventsPerStream;
    double perSecond = 0;
    for (auto _ : state) {
        w.handler.expect(kTotal);
        const Clock::time_point start = Clock::now();
        std::vector<std::thread> mediaThreads;
        for (int half = 0; half < 2; ++half)
            mediaThreads.emplace_back([&w, half] {
                for (int round = 0; round < kEventsPerStream; ++round)
                    for (int stream = half; stream < kStreams; stream += 2)
                        w.raise(stream);
            });
        for (std::thread& thread : mediaThreads)
            thread.join();
        if (!w.handler.wait()) {
            state.SkipWithError("callbacks did not all come");
            return;
        }
        perSecond = kTotal / std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double bare = barePostsPerSecond(kTotal);
    state.counters["events_per_s"] = perSecond;
    state.counters["bare_posts_per_s"] = bare;
    state.counters["x_bare_posts"] = bare > 0 ? perSecond / bare : 0;
}
BENCHMARK(BM_FiftyStreamsEventsPerSecond)->Iterations(3)->UseRealTime();

} // namespace
