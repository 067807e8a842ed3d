/*
 * Times a blocking invoke on the library's Thread and, as a baseline, a round trip between two
 * plain threads. In the baseline the request and reply flags pass the turn back and forth under
 * one mutex, and quit ends the worker after the last iteration.
 */
#include "platform/thread/Thread.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace orvo;

// Round trip of a blocking invoke from another thread.
static void BM_ThreadInvoke(benchmark::State& state) {
    Thread thread;
    thread.Start();
    int value = 0;
    for (auto _ : state)
        value += thread.Invoke([] { return 1; });
    benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_ThreadInvoke);

// The same hand-off with a bare mutex and condition variable, for comparison.
static void BM_BareHandoff(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable cond;
    bool request = false, reply = false, quit = false;
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            cond.wait(lock, [&] { return request || quit; });
            if (quit)
                return;
            request = false;
            reply = true;
            cond.notify_all();
        }
    });
    for (auto _ : state) {
        // Held until wait releases it, so the worker cannot take the request before this thread is
        // waiting for the reply.
        std::unique_lock<std::mutex> lock(mutex);
        request = true;
        cond.notify_all();
        cond.wait(lock, [&] { return reply; });
        // Without this reset the next iteration's wait would return at once on the old reply.
        reply = false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    cond.notify_all();
    worker.join();
}
BENCHMARK(BM_BareHandoff);
