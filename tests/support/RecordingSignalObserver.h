#pragma once

#include "transport/UdpSignalSession.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace orvo {

// Records every event of the signalling sessions it observes, in arrival order. Lives on the
// test's stack: the reference count is only checked, never deletes.
// Thread contract: any thread.
class RecordingSignalObserver : public ISignalConnectionObserver {
public:
    enum class Kind { Connected, Ack, Notify, Error, Bye };
    struct Event {
        Kind kind;
        std::string name;
        SignalMessage sent;     // Ack only
        SignalMessage message;  // Ack and Notify
        int32_t code = 0;       // Error only
    };

    int AddRef() override;
    int Release() override;
    int references() const;

    void OnConnected(const char* name) override;
    void OnRecvAck(const char* name, const SignalMessage& sent, const SignalMessage& ack) override;
    void OnRecvNotify(const char* name, const SignalMessage& message) override;
    void OnError(const char* name, int32_t code) override;
    void OnBye(const char* name) override;

    std::vector<Event> events() const;
    size_t count(Kind kind) const;
    // Waits until at least `count` events of `kind` have arrived; false at the deadline.
    bool waitFor(Kind kind, size_t count,
                 std::chrono::milliseconds deadline = std::chrono::seconds(5)) const;

private:
    void record(Event event);
    size_t countLocked(Kind kind) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int references_ = 1;
    std::vector<Event> events_;
};

} // namespace orvo
