// Joins a room on a room server and leaves it again, using only what orvokit installs.
// Usage: orvo_consumer SERVER ROOM USER; exits 0 once onJoinChannelSuccess arrived in time.

#include <orvokit/OrvoSdk.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

constexpr std::chrono::seconds kJoinDeadline{10};

// Lets the main thread wait for a callback that comes on the engine thread. joined_ is written and
// read under mutex_, and it never goes back to false, so one waiter serves one join.
class JoinWaiter : public orvo::IOrvoEngineEventHandler {
public:
    // Engine thread.
    void onJoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override {
        std::printf("joined %s as %s in %d ms\n", channelId, uid, elapsedMs);
        std::lock_guard<std::mutex> lock(mutex_);
        joined_ = true;
        changed_.notify_all();
    }

    // Engine thread.
    void onError(int code, const char* message) override {
        std::printf("error %d: %s\n", code, message ? message : "");
    }

    // Main thread; true once joined, false when the deadline passed first.
    bool waitJoined(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before the first sleep, so a join that succeeded before this
        // call is not missed, and a spurious wakeup goes back to waiting. At the deadline the
        // answer is the predicate's last value.
        return changed_.wait_until(lock, deadline, [this] { return joined_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool joined_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SERVER ROOM USER\n", argv[0]);
        return 2;
    }
    std::printf("orvokit %s\n", GetSdkVersion());
    orvo::IOrvoEngine* engine = createRtcEngine();
    JoinWaiter waiter;
    // Held in a named string because the context takes a bare pointer into it, which has to stay
    // valid during initialize().
    const std::string parameters = std::string("{\"server\":\"") + argv[1] + "\"}";
    orvo::InitContext context;
    context.handler = &waiter;
    context.appId = "0123456789abcdef";
    context.parameters = parameters.c_str();
    int code = engine->initialize(&context);
    if (code == orvo::kOrvoOk) {
        const orvo::JoinChannelOptions options;
        code = engine->joinChannel("", argv[2], nullptr, argv[3], &options);
    }
    // A refused initialize() or joinChannel() skips the wait, so that failure is reported at once
    // and not after ten seconds.
    const bool joined = code == orvo::kOrvoOk &&
                        waiter.waitJoined(std::chrono::steady_clock::now() + kJoinDeadline);
    if (code != orvo::kOrvoOk)
        std::printf("failed with %d\n", code);
    else if (!joined)
        std::printf("no onJoinChannelSuccess within %lld s\n",
                    static_cast<long long>(kJoinDeadline.count()));
    // Runs on the failure paths too. The engine is released before main returns, since the waiter
    // it calls lives on this stack.
    engine->leaveChannel();
    engine->release(true);
    return joined ? 0 : 1;
}
