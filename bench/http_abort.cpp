#include "bench/support/LatencyCounters.h"
#include "common/RefPtr.h"
#include "transport/HttpTransferClient.h"

#include "tests/support/BareHandoff.h"
#include "tests/support/FileContents.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace orvo;

namespace {

using Clock = std::chrono::steady_clock;
using ClientPtr = RefPtr<HttpTransferClient>;

constexpr int kWaitMs = 10000;
constexpr const char* kHeldPath = "/held";

// Stamps the time each transfer's answer arrives.
class AnswerClock : public IHttpTransferObserver {
public:
    void onHttpResult(int, const HttpTransferResult&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(Clock::now());
        changed_.notify_all();
    }
    void onProgress(uint32_t, double, double) override {}

    // The time of answer number `count` (1 the first); false when it did not come in time.
    bool waitAnswer(size_t count, Clock::time_point& at) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                               [&] { return answers_.size() >= count; }))
            return false;
        at = answers_[count - 1];
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> answers_;
};

double millisBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A server whose held path takes a request and keeps it unanswered, as a service that swallows
// what it is sent; each held request is let go once its sample is taken.
struct HeldServer {
    HeldServer() {
        ok = server.start();
        server.setStalled(kHeldPath, true);
    }
    // Lets the held requests go and holds the next ones.
    void letGo() {
        server.setStalled(kHeldPath, false);
        server.setStalled(kHeldPath, true);
    }

    HttpTestServer server;
    bool ok = false;
};

} // namespace

// From a cancel of an upload whose server holds the answer to the upload's answer.
static void BM_CancelAHeldUpload(benchmark::State& state) {
    HeldServer held;
    ScratchFolder folder("orvo_bench_http");
    const std::string wav = folder.file("clip.wav");
    AnswerClock answers;
    ClientPtr client = ClientPtr::adopt(HttpTransferClient::create());
    client->setObserver(&answers);
    if (!held.ok || !writeFile(wav, "RIFF")) {
        state.SkipWithError("server or file set-up failed");
        return;
    }
    std::vector<double> millis;
    uint32_t id = 0;
    for (auto _ : state) {
        client->uploadFile(id, held.server.url(kHeldPath), wav, JsonObject());
        if (!held.server.waitForRequests(kHeldPath, id + 1, kWaitMs)) {
            state.SkipWithError("the upload did not reach the server");
            return;
        }
        const Clock::time_point cancelled = Clock::now();
        client->addRequestId(id);
        Clock::time_point answered;
        if (!answers.waitAnswer(++id, answered)) {
            state.SkipWithError("the cancelled upload was not answered");
            return;
        }
        millis.push_back(millisBetween(cancelled, answered));
        state.SetIterationTime(millis.back() / 1000);
        held.letGo();
    }
    setLatencyAgainstHandoff(state, std::move(millis), bareHandoffMillis());
}
BENCHMARK(BM_CancelAHeldUpload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// From the release of a client whose post the server holds to the release's return.
static void BM_ReleaseWithAHeldPost(benchmark::State& state) {
    HeldServer held;
    if (!held.ok) {
        state.SkipWithError("server set-up failed");
        return;
    }
    std::vector<double> millis;
    size_t posts = 0;
    for (auto _ : state) {
        AnswerClock answers;
        ClientPtr client = ClientPtr::adopt(HttpTransferClient::create());
        client->setObserver(&answers);
        HttpRequestParams params;
        params.data = JsonValue("batch");
        client->postJson(0, "cpp", held.server.url(kHeldPath), params, 0);
        if (!held.server.waitForRequests(kHeldPath, ++posts, kWaitMs)) {
            state.SkipWithError("the post did not reach the server");
            return;
        }
        const Clock::time_point released = Clock::now();
        client = ClientPtr();
        millis.push_back(millisBetween(released, Clock::now()));
        state.SetIterationTime(millis.back() / 1000);
        held.letGo();
    }
    setLatencyAgainstHandoff(state, std::move(millis), bareHandoffMillis());
}
BENCHMARK(BM_ReleaseWithAHeldPost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
