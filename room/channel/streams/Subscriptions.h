#pragma once

#include "common/JsonValue.h"

#include <map>
#include <string>

namespace orvo {

class IChannelCore;
class StreamMap;

// A channel's subscriptions to other members' streams: "subscribe" and "unsubscribe" for a
// connection, the acknowledgement of "subscribe" (the receiving media connection starts, or
// the failure is reported and left to the retry table) and the server's "subscribe_failed".
// Thread: engine thread.
class Subscriptions {
public:
    static constexpr int kMsPerSecond = 1000;

    Subscriptions(IChannelCore& core, StreamMap& streams) : core_(core), streams_(streams) {}

    // 0 sent (or handed to a session that could not take it), -1 when no stream carries the
    // connection. The connection is "Trying" before the body is built.
    int sendSubscribeCMD(const std::string& connectionId);
    // Always 0; nothing is sent for a connection without a stream.
    int sendUnSubscribeCMD(const std::string& connectionId, int reason);
    // The application's unsubscribe: "unsubscribe" with reason 0, and the connection leaves
    // the retry table, which would otherwise subscribe it again; the answers still owed to its
    // "subscribe"s start no receiving connection, also when it is subscribed again before they
    // come (the server answers in order; the later subscription's answer starts it). Always 0.
    int unsubscribe_i(const std::string& connectionId);
    void handleSubscribeResult(const std::string& event, const JsonValue& json,
                               const std::string& streamId);
    void handleSubscribeFailMsg(const JsonValue& body);

    // The echo test's delay: above 0 every "subscribe" carries it as "delay" in milliseconds.
    void setSubscribeDelaySec(int seconds) { subscribeDelaySec_ = seconds; }
    // A leave: no delay until the next echo test sets one, and no answer is owed any more.
    void clear() {
        subscribeDelaySec_ = 0;
        answersOwed_.clear();
    }

private:
    IChannelCore& core_;
    StreamMap& streams_;
    int subscribeDelaySec_ = 0;
    // The answers owed to a stream's "subscribe"s, and how many of the first of them belong to
    // subscriptions the application has withdrawn since.
    struct OwedAnswers {
        int owed = 0;
        int withdrawn = 0;
    };
    std::map<std::string, OwedAnswers> answersOwed_;  // by stream id
};

} // namespace orvo
