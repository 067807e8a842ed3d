// API calls and signalling messages through the UDP client manager against the loopback
// servers: round trips one at a time, and calls per second with 1 and 8 sessions in parallel.
#include "tests/support/ApiTestHost.h"
#include "tests/support/LatencyPercentiles.h"
#include "tests/support/RecordingApiObserver.h"
#include "tests/support/RecordingSignalObserver.h"
#include "tests/support/SignalTestServer.h"
#include "transport/UdpClientMgr.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace orvo;

namespace {

using Clock = std::chrono::steady_clock;
using Kind = RecordingSignalObserver::Kind;

// Two loopback addresses keep the API host and the signalling server apart: World passes this one
// to the manager's init and the other to connectSession.
const char kApiAddress[] = "127.0.0.90";
const char kSignalAddress[] = "127.0.0.91";
// Limits each single wait, not a whole benchmark; a wait that runs out ends the benchmark with an
// error instead of a figure.
constexpr auto kDeadline = std::chrono::seconds(30);
// Counted per session or caller, so one iteration with 8 of them puts 800 calls in flight.
constexpr size_t kBatch = 100;

// Called after the timed loop, so working out the percentiles costs the measured calls nothing.
// The samples come by value so that callers can move them in.
void setPercentiles(benchmark::State& state, std::vector<double> microseconds) {
    const LatencyPercentiles percentiles = LatencyPercentiles::of(std::move(microseconds));
    state.counters["p50_us"] = percentiles.p50;
    state.counters["p99_us"] = percentiles.p99;
}

HttpApiRequest getconfig() {
    HttpApiRequest request;
    request.host = kApiAddress;
    request.path = "/ClientAPI/v3/getconfig";
    request.query = "appId=bench&uid=u1&channelId=room1";
    return request;
}

SignalMessage publish() {
    SignalMessage message;
    message.event = "publish";
    message.args = "[{\"streamId\":\"s1\",\"type\":1}]";
    return message;
}

// A manager on the real clock with `sessions` signalling sessions "s0", "s1", ...
struct World {
    // Both servers must be bound before the manager is initialised. Sessions then connect one
    // after another, each waiting for its Connected event, so no connection set-up falls into the
    // timed loops. The first failure clears `ok` and stops the loop; with 0 sessions `ok` rests on
    // the servers and init alone.
    explicit World(size_t sessions) : host(kApiAddress), server(kSignalAddress) {
        mgr = UdpClientMgr::create();
        ok = host.bound() && server.bound() && mgr->init(kApiAddress, 3000, 15);
        for (size_t i = 0; ok && i < sessions; ++i) {
            observers.push_back(std::make_unique<RecordingSignalObserver>());
            ok = mgr->connectSession(observers.back().get(), name(i), kSignalAddress,
                                     server.port()) &&
                 observers.back()->waitFor(Kind::Connected, 1, kDeadline);
        }
    }
    // The body runs before the members are destroyed, so the observers and servers still exist
    // while the manager shuts down.
    ~World() {
        mgr->fini();
        mgr->Release();
    }
    static std::string name(size_t i) { return "s" + std::to_string(i); }

    ApiTestHost host;
    SignalTestServer server;
    UdpClientMgr* mgr = nullptr;
    RecordingApiObserver answers;
    // Held by pointer so that an observer keeps its address when the vector grows; the manager was
    // given that raw address.
    std::vector<std::unique_ptr<RecordingSignalObserver>> observers;
    bool ok = false;
};

void BM_ApiCallRoundTrip(benchmark::State& state) {
    World world(0);
    if (!world.ok) {
        state.SkipWithError("loopback set-up failed");
        return;
    }
    std::vector<double> latencies;
    size_t expected = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        world.mgr->sendRequest(&world.answers, getconfig(), false);
        // The awaited count is cumulative over the run: the third iteration waits for the third
        // answer. The next request starts only after it, so one call is in flight at a time.
        if (!world.answers.waitFor(++expected, kDeadline)) {
            state.SkipWithError("no answer");
            return;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    setPercentiles(state, std::move(latencies));
}
// Wall-clock time is needed because this thread spends the round trip blocked in waitFor, which
// its CPU time would leave out.
BENCHMARK(BM_ApiCallRoundTrip)->UseRealTime();

void BM_SignalMessageRoundTrip(benchmark::State& state) {
    World world(1);
    if (!world.ok) {
        state.SkipWithError("loopback set-up failed");
        return;
    }
    RecordingSignalObserver& observer = *world.observers[0];
    std::vector<double> latencies;
    size_t expected = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        world.mgr->sendMessage(World::name(0), publish(), true);
        if (!observer.waitFor(Kind::Ack, ++expected, kDeadline)) {
            state.SkipWithError("no ack");
            return;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    setPercentiles(state, std::move(latencies));
}
BENCHMARK(BM_SignalMessageRoundTrip)->UseRealTime();

// Batches of acknowledged messages spread over N sessions, all in flight at once.
void BM_SignalCallsPerSecond(benchmark::State& state) {
    const size_t sessions = static_cast<size_t>(state.range(0));
    World world(sessions);
    if (!world.ok) {
        state.SkipWithError("loopback set-up failed");
        return;
    }
    // Grows by a batch per iteration because the observers' ack counts are never reset: the second
    // iteration waits for 200 acks from each session.
    size_t perSession = 0;
    for (auto _ : state) {
        perSession += kBatch;
        // Sends one message to each session per round, so the sessions are loaded together rather
        // than one after another.
        for (size_t n = 0; n < kBatch; ++n)
            for (size_t i = 0; i < sessions; ++i)
                world.mgr->sendMessage(World::name(i), publish(), true);
        // Waiting in index order loses nothing: acks for later sessions are counted meanwhile, and
        // the iteration ends with the slowest session.
        for (size_t i = 0; i < sessions; ++i) {
            if (!world.observers[i]->waitFor(Kind::Ack, perSession, kDeadline)) {
                state.SkipWithError("acks missing");
                return;
            }
        }
    }
    // Three iterations with 8 sessions give 300 * 8 = 2400 items, which the library divides by
    // wall-clock time if the rate is reported.
    state.SetItemsProcessed(static_cast<int64_t>(perSession * sessions));
}
BENCHMARK(BM_SignalCallsPerSecond)->Arg(1)->Arg(8)->UseRealTime();

// Batches of API calls from N callers at once over the one API connection.
void BM_ApiCallsPerSecond(benchmark::State& state) {
    const size_t callers = static_cast<size_t>(state.range(0));
    World world(0);
    if (!world.ok) {
        state.SkipWithError("loopback set-up failed");
        return;
    }
    // Sized once and never grown, so the observer addresses passed to sendRequest stay valid.
    std::vector<RecordingApiObserver> observers(callers);
    size_t perCaller = 0;
    for (auto _ : state) {
        perCaller += kBatch;
        for (size_t n = 0; n < kBatch; ++n)
            for (auto& observer : observers)
                world.mgr->sendRequest(&observer, getconfig(), false);
        for (auto& observer : observers) {
            if (!observer.waitFor(perCaller, kDeadline)) {
                state.SkipWithError("answers missing");
                return;
            }
        }
    }
    // Every answer's reference is back before the observers go.
    for (auto& observer : observers)
        observer.waitReferences(0, kDeadline);
    state.SetItemsProcessed(static_cast<int64_t>(perCaller * callers));
}
BENCHMARK(BM_ApiCallsPerSecond)->Arg(1)->Arg(8)->UseRealTime();

} // namespace
