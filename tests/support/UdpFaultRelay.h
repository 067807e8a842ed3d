#pragma once

#include "tests/support/LoopbackServer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <vector>

namespace orvo {

// A UDP relay on 127.0.0.1 between one client and one server that spoils the traffic per
// direction: drops, duplicates, reorders, delays or swallows datagrams. The client sends to
// clientSidePort, the server to serverSidePort; each end is learned from its first datagram
// and datagrams from any other sender are dropped. Random choices come from a seeded
// generator, so a run is repeatable as far as thread timing allows.
// Thread contract: every method may be called from any thread; the relay has its own thread.
// start() binds both sockets and starts the relay thread; stop() ends it.
class UdpFaultRelay : public LoopbackServer {
public:
    enum Direction { kToServer = 0, kToClient = 1 };

    struct Faults {
        double dropRate = 0.0;       // share of datagrams dropped
        double duplicateRate = 0.0;  // share sent twice
        double reorderRate = 0.0;    // share held back until the next one has gone
        uint32_t delayMs = 0;        // added to every datagram
        bool blackhole = false;      // drop everything
    };

    struct Counts {
        uint64_t received = 0;
        uint64_t forwarded = 0;  // datagrams sent on, copies included
        uint64_t dropped = 0;
    };

    explicit UdpFaultRelay(uint32_t seed = 1);
    ~UdpFaultRelay() override;

    uint16_t clientSidePort() const { return sidePorts_[kToServer]; }
    uint16_t serverSidePort() const { return sidePorts_[kToClient]; }
    // The learned client's port; 0 until it has sent.
    uint16_t clientPort() const;
    // Waits until both ends have sent; false after `deadline`.
    bool waitForEnds(std::chrono::milliseconds deadline);

    // Names the server's end ahead, for a server that only answers; it may sit on any
    // loopback address (otherwise both ends are on 127.0.0.1).
    void setServer(const char* ipv4, uint16_t port);
    // Takes a new client port as a new client, for a client that opens a new socket when it
    // reconnects: the relay then talks to the server from a new port of its own too, as a
    // NAT would for a new flow, since a server may refuse a port whose session it ended.
    void setFollowClient(bool follow);

    void setFaults(Direction direction, const Faults& faults);
    // Sends `bytes` to the end that `direction` leads to, out of the socket that end talks to,
    // as a forger on the path would; false while that end is unknown.
    bool inject(Direction direction, const std::vector<uint8_t>& bytes);
    Counts counts(Direction direction) const;

private:
    // A datagram waiting for its time to go.
    struct Pending {
        Direction direction;
        std::vector<uint8_t> bytes;
    };

    bool bind() override;
    void serve() override;
    void interrupt() override;
    void close() override;

    void receive(Direction direction);
    // A new client port under setFollowClient: the server side moves to a new socket and the
    // old flow's datagrams still waiting are dropped.
    // Called on the relay thread under the mutex.
    void startNewFlow(uint16_t clientPort);
    // Applies the faults to one datagram; called on the relay thread under the mutex.
    void schedule(Direction direction, std::vector<uint8_t> bytes, uint64_t now);
    void flushDue(uint64_t now);
    // Milliseconds until the next datagram is due, -1 for none.
    int nextDueIn(uint64_t now) const;
    static uint64_t nowMs();

    // sockets_[kToServer] faces the client and receives what goes to the server.
    int sockets_[2] = {-1, -1};
    uint16_t sidePorts_[2] = {0, 0};
    int wakeFd_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable endsKnown_;
    uint16_t endPorts_[2] = {0, 0};  // [kToServer] the server's port, [kToClient] the client's
    bool followClient_ = false;
    uint32_t serverAddress_;  // network byte order
    Faults faults_[2];
    Counts counts_[2];
    std::vector<uint8_t> held_[2];
    bool holding_[2] = {false, false};
    uint64_t heldAt_[2] = {0, 0};
    std::multimap<uint64_t, Pending> pending_;
    std::mt19937 random_;
};

} // namespace orvo
