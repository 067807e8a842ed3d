#pragma once

#include "common/JsonValue.h"
#include "room/channel/TokenCountdown.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace orvo {

class IChannelCore;

// A channel's token: the one the join and the renewals send, "renewToken" and its answer, and
// the countdown that warns of the end, asks for a new token and finally leaves.
// Thread: engine thread; onCountdownTick on the token timer's thread.
class TokenRenewal {
public:
    explicit TokenRenewal(IChannelCore& core) : core_(core) {}

    // A secret: never logged.
    const std::string& token() const { return token_; }
    void setToken(std::string token) { token_ = std::move(token); }

    // Sends "renewToken" with `token`; a value the query cannot carry (the message names the
    // user id and token, else the app id, as the join's does), or a request the transport
    // refuses, gives onError(2, ...).
    void renewToken_i(const std::string& token);
    // renewedToken: the token that the answered request sent.
    int handleRenewTokenResult(const JsonValue& answer, const std::string& renewedToken);
    // A failed or dropped renewal gets no answer: the expiry may be reported again.
    void renewalEnded() { renewPending_.store(false); }
    void restartTokenCountdown(int32_t seconds);
    // The token timer's tick: counts down and posts the event that falls due.
    void onCountdownTick();

private:
    void handleTokenEvent_i(int kind);

    IChannelCore& core_;
    std::string token_;
    TokenCountdown tokenCountdown_;
    std::atomic<bool> renewPending_{false};
};

} // namespace orvo
