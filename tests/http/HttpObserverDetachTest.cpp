#include "transport/HttpTransferClient.h"

#include "common/RefPtr.h"
#include "platform/thread/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

// Replacing the transfer observer: the former one may be freed once setObserver returns, so it
// waits for a callback still running on a transfer thread, unless that callback is its caller.

using namespace orvo;

namespace {

constexpr int kWaitMs = 5000;

class CallbackObserver : public IHttpTransferObserver {
public:
    explicit CallbackObserver(std::function<void()> onResult) : onResult_(std::move(onResult)) {}
    void onHttpResult(int, const HttpTransferResult&) override {
        ++results;
        onResult_();
    }
    void onProgress(uint32_t, double, double) override {}
    std::atomic<int> results{0};

private:
    std::function<void()> onResult_;
};

// A post that the client refuses at once on its post thread, without any network.
void postRefused(HttpTransferClient& client, uint32_t requestId) {
    HttpRequestParams params;
    params.data = JsonValue(JsonArray());
    client.postJson(requestId, "refused", "http://127.0.0.1:1/", params, 0);
}

using ClientPtr = RefPtr<HttpTransferClient>;

} // namespace

TEST(HttpObserverDetach, ReplacingWaitsForACallbackRunningOnTheTransferThread) {
    ClientPtr client = ClientPtr::adopt(HttpTransferClient::create());
    Event entered(true, false);
    Event mayLeave(true, false);
    std::atomic<bool> left{false};
    CallbackObserver observer([&] {
        entered.Set();
        mayLeave.Wait(kWaitMs);
        left = true;
    });
    client->setObserver(&observer);
    postRefused(*client, 1);
    ASSERT_TRUE(entered.Wait(kWaitMs));

    auto replaced = std::async(std::launch::async, [&] {
        client->setObserver(nullptr);
        return left.load();
    });
    EXPECT_EQ(replaced.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    mayLeave.Set();
    EXPECT_TRUE(replaced.get()) << "returned only after the callback had left";
}

TEST(HttpObserverDetach, AnObserverMayDetachItselfFromItsOwnCallback) {
    ClientPtr client = ClientPtr::adopt(HttpTransferClient::create());
    Event detached(true, false);
    CallbackObserver observer([&] {
        client->setObserver(nullptr);
        detached.Set();
    });
    client->setObserver(&observer);
    postRefused(*client, 1);
    ASSERT_TRUE(detached.Wait(kWaitMs));

    // The post thread goes on, and later results reach only the next observer.
    Event later(true, false);
    CallbackObserver next([&] { later.Set(); });
    postRefused(*client, 2);
    client->setObserver(&next);
    postRefused(*client, 3);
    ASSERT_TRUE(later.Wait(kWaitMs));
    client->setObserver(nullptr);  // the call that set `later` may still be running
    EXPECT_EQ(observer.results.load(), 1);
}
