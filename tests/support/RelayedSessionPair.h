#pragma once

#include "platform/netkit/Reactor.h"
#include "tests/support/RecordingMessageObserver.h"
#include "tests/support/UdpFaultRelay.h"
#include "transport/UdpMessageSession.h"

#include <cstdint>

namespace orvo {

// Two real message sessions on the system clock, a client and a server, each connected to its
// side of a fault relay on loopback.
// Thread contract: one thread sets it up and tears it down; the sessions run on the reactor.
class RelayedSessionPair {
public:
    explicit RelayedSessionPair(uint32_t relaySeed = 7);
    // Finishes both sessions, then stops the reactor and the relay.
    ~RelayedSessionPair();
    RelayedSessionPair(const RelayedSessionPair&) = delete;
    RelayedSessionPair& operator=(const RelayedSessionPair&) = delete;

    // Starts everything and waits until both sessions are ready and the relay knows both ends.
    bool open(uint32_t timeoutSeconds = 10);
    // The same drop rate in both directions.
    void setLoss(double rate);

    Reactor reactor{{2, nullptr, false}};
    UdpFaultRelay relay;
    RecordingMessageObserver* const clientObserver;
    RecordingMessageObserver* const serverObserver;
    UdpMessageSession* const client;
    UdpMessageSession* const server;
};

} // namespace orvo
