#pragma once

#include "common/RefCountedBase.h"
#include "transport/UdpMessageSession.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orvo {

// Records every event of a message session for tests to wait on. The hooks, when set, run
// inside onSessionRecv and onSessionHeartbeat after the event is recorded (tests use them to
// call back into the session or drop it).
// Thread contract: any thread.
class RecordingMessageObserver : public IUdpMessageSessionObserver, public RefCountedBase {
public:
    struct Message {
        uint8_t type;
        std::string body;
    };

    int AddRef() override { return RefCountedBase::AddRef(); }
    int Release() override { return RefCountedBase::Release(); }
    void onSessionOk(UdpMessageSession* session) override;
    void onSessionRecv(UdpMessageSession* session, MessagePacket* packet) override;
    void onSessionSend(UdpMessageSession* session) override;
    void onSessionClose(UdpMessageSession* session, int32_t code) override;
    void onSessionBye(UdpMessageSession* session) override;
    void onSessionHeartbeat(UdpMessageSession* session) override;

    struct Records {
        int oks = 0;
        int sends = 0;
        int byes = 0;
        int heartbeats = 0;
        std::vector<int32_t> closeCodes;
        std::vector<Message> messages;
    };

    // Waits until `condition` holds for the records; false after `deadline`.
    bool waitFor(const std::function<bool(const Records&)>& condition,
                 std::chrono::milliseconds deadline = std::chrono::seconds(5));
    // A copy of the records as they are now.
    Records snapshot();
    // Sends a signal message as the session's user would: notes the offered bytes and, while
    // the session is full, waits for its room signal. False on any other refusal or after
    // `deadline` without room.
    bool sendAsUser(UdpMessageSession* session, const std::string& message,
                    std::chrono::milliseconds deadline = std::chrono::seconds(30));

    // Set before the session starts.
    bool keepBodies = true;  // false: messages are recorded with empty bodies
    std::function<void(UdpMessageSession*)> onMessage;
    std::function<void(UdpMessageSession*)> onHeartbeat;

private:
    void note(const std::function<void(Records&)>& change);

    std::mutex mutex_;
    std::condition_variable changed_;
    Records records_;
};

} // namespace orvo
