/*
 * Session callbacks change the records through note, which applies the change under the lock and
 * then wakes the waiters; waitFor and snapshot read under the same lock. sendAsUser relies on
 * these records, using the number of room signals to decide when a refused message is worth
 * another try.
 */
#include "tests/support/RecordingMessageObserver.h"

#include "transport/MessagePacket.h"

namespace orvo {

void RecordingMessageObserver::note(const std::function<void(Records&)>& change) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Runs with mutex_ held, so a change must not call snapshot or waitFor.
        change(records_);
    }
    changed_.notify_all();
}

void RecordingMessageObserver::onSessionOk(UdpMessageSession*) {
    note([](Records& r) { ++r.oks; });
}

void RecordingMessageObserver::onSessionRecv(UdpMessageSession* session, MessagePacket* packet) {
    std::string body;
    if (keepBodies)
        body.assign(reinterpret_cast<const char*>(packet->body()), packet->bodySize());
    note([&](Records& r) { r.messages.push_back({packet->type(), std::move(body)}); });
    // Called after note has released mutex_, so the hook can take a snapshot.
    if (onMessage)
        onMessage(session);
}

void RecordingMessageObserver::onSessionSend(UdpMessageSession*) {
    note([](Records& r) { ++r.sends; });
}

void RecordingMessageObserver::onSessionClose(UdpMessageSession*, int32_t code) {
    note([&](Records& r) { r.closeCodes.push_back(code); });
}

void RecordingMessageObserver::onSessionBye(UdpMessageSession*) {
    note([](Records& r) { ++r.byes; });
}

void RecordingMessageObserver::onSessionHeartbeat(UdpMessageSession* session) {
    note([](Records& r) { ++r.heartbeats; });
    if (onHeartbeat)
        onHeartbeat(session);
}

bool RecordingMessageObserver::waitFor(const std::function<bool(const Records&)>& condition,
                                       std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition must read only its argument: mutex_ is held, and snapshot would lock it again.
    return changed_.wait_for(lock, deadline, [&] { return condition(records_); });
}

RecordingMessageObserver::Records RecordingMessageObserver::snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

bool RecordingMessageObserver::sendAsUser(UdpMessageSession* session, const std::string& message,
                                          std::chrono::milliseconds deadline) {
    // Noted once for the message, not for each try.
    session->noteOffered(message.size());
    while (true) {
        int roomSignals;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Read before the try, so a signal arriving between the refusal and the wait is not
            // lost. If 4 were read and the signal made it 5, the wait ends at once.
            roomSignals = records_.sends;
        }
        bool full = false;
        if (session->sendSignal(message.data(), message.size(), &full))
            return true;
        // A refusal for a reason other than a full session ends the attempt. Each wait gets the
        // whole deadline anew, so several rounds may last longer in total.
        if (!full || !waitFor([&](const Records& r) { return r.sends > roomSignals; }, deadline))
            return false;
    }
}

} // namespace orvo
