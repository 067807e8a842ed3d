/*
 * Wires two message sessions through a fault relay on loopback. The constructor creates the parts,
 * open() starts them and waits for readiness, setLoss() changes the relay's drop rate, and the
 * destructor takes everything down in order.
 */
#include "tests/support/RelayedSessionPair.h"

#include <chrono>

namespace orvo {

RelayedSessionPair::RelayedSessionPair(uint32_t relaySeed)
    : relay(relaySeed),
      clientObserver(new RecordingMessageObserver()),
      serverObserver(new RecordingMessageObserver()),
      client(UdpMessageSession::create()),
      server(UdpMessageSession::create()) {}

RelayedSessionPair::~RelayedSessionPair() {
    // The sessions finish while the reactor and relay still run, and the observers they report to
    // are released last. This also runs after a failed open(), even for a session whose init() was
    // never reached.
    for (UdpMessageSession* session : {client, server}) {
        session->fini();
        session->Release();
    }
    reactor.stop();
    relay.stop();
    clientObserver->Release();
    serverObserver->Release();
}

bool RelayedSessionPair::open(uint32_t timeoutSeconds) {
    // Evaluation is left to right, so the relay's ports are read only after relay.start()
    // succeeded.
    if (!reactor.start() || !relay.start() ||
        !server->init(serverObserver, &reactor, "127.0.0.1", relay.serverSidePort(), "127.0.0.1",
                      timeoutSeconds) ||
        !client->init(clientObserver, &reactor, "127.0.0.1", relay.clientSidePort(), "127.0.0.1",
                      timeoutSeconds))
        return false;
    for (RecordingMessageObserver* observer : {clientObserver, serverObserver})
        if (!observer->waitFor(
                [](const RecordingMessageObserver::Records& r) { return r.oks == 1; }))
            return false;
    // Both ends are known to the relay once their first probes reached it.
    return relay.waitForEnds(std::chrono::seconds(5));
}

void RelayedSessionPair::setLoss(double rate) {
    UdpFaultRelay::Faults faults;
    faults.dropRate = rate;
    relay.setFaults(UdpFaultRelay::kToServer, faults);
    relay.setFaults(UdpFaultRelay::kToClient, faults);
}

} // namespace orvo
