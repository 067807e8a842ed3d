// Latency of handing a call to the engine thread from an application thread: an invoked call
// (the caller waits for the body's result), a posted call (measured until its body starts on
// the engine thread), and, as the floor, a bare mutex-and-condition-variable hand-off to a
// waiting worker thread. Counters p50_us and p99_us are per-call latencies.

#include "include/OrvoSdk.h"
#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/Event.h"
#include "room/OrvoEngineImpl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void reportPercentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

double microsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

orvo::OrvoEngineImpl* engine() {
    // One engine for the whole run; it is never initialised, so no media engine is involved.
    static auto* instance = static_cast<orvo::OrvoEngineImpl*>(createRtcEngine());
    return instance;
}

void BM_InvokedCall(benchmark::State& state) {
    orvo::OrvoEngineImpl* target = engine();
    std::vector<double> micros;
    micros.reserve(1 << 16);
    int value = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        value += target->Invoke([&value] { return value + 1; });
        micros.push_back(microsSince(start));
    }
    benchmark::DoNotOptimize(value);
    reportPercentiles(state, micros);
}
BENCHMARK(BM_InvokedCall);

void BM_PostedCall(benchmark::State& state) {
    orvo::OrvoEngineImpl* target = engine();
    orvo::AsyncInvoker invoker;
    orvo::Event ran(false, false);
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        double latency = 0;
        invoker.AsyncInvoke(target, [&ran, &latency, start] {
            latency = microsSince(start);
            ran.Set();
        });
        ran.Wait(orvo::Event::kForever);
        micros.push_back(latency);
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_PostedCall);

// The floor: one worker waiting on a condition variable, woken for each call.
void BM_MutexCondvarHandOff(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    bool pending = false;
    bool quit = false;
    Clock::time_point start;
    double latency = 0;
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            wake.wait(lock, [&] { return pending || quit; });
            if (quit)
                return;
            latency = microsSince(start);
            pending = false;
            done.notify_one();
        }
    });
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(mutex);
        start = Clock::now();
        pending = true;
        wake.notify_one();
        done.wait(lock, [&] { return !pending; });
        micros.push_back(latency);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
        wake.notify_one();
    }
    worker.join();
    reportPercentiles(state, micros);
}
BENCHMARK(BM_MutexCondvarHandOff);

} // namespace
