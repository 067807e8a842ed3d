#pragma once

#include <atomic>
#include <cstdint>

namespace orvo {

// The seconds left on the channel's token, lowered once a second by the token timer. Each tick
// says which token event, if any, the new value calls for; an event fires only on its exact
// value, so a countdown that starts at or below a mark skips that event.
// Thread contract: tick runs on the token timer's thread, restart and secondsLeft on the engine
// thread, round on either; the counters are atomic, so they never race. The channel stops the old timer before
// it restarts the countdown.
class TokenCountdown {
public:
    enum Event : int {
        kNoEvent = -1,
        kWillExpire = 0,   // 30 seconds left: onTokenPrivilegeWillExpire
        kExpired = 1,      // 0 left: onRequestToken
        kGraceOver = 2,    // 30 seconds past the end: the channel leaves
    };
    static constexpr int32_t kWillExpireSeconds = 30;
    static constexpr int32_t kGraceOverSeconds = -30;

    void restart(int32_t seconds) {
        secondsLeft_.store(seconds);
        round_.fetch_add(1);
    }
    // Lowers the count by one and gives the event of the new value.
    Event tick();
    int32_t secondsLeft() const { return secondsLeft_.load(); }
    // Which countdown is running: each restart begins a new one, so an event of an earlier one
    // that was still waiting for the engine thread can be told apart.
    uint32_t round() const { return round_.load(); }

private:
    std::atomic<int32_t> secondsLeft_{0};
    std::atomic<uint32_t> round_{0};
};

} // namespace orvo
