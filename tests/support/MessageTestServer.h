#pragma once

#include "tests/support/ArrivalLog.h"
#include "transport/MessageServer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orvo {

// What the loopback message-layer test servers share: the library's server end of the message
// layer on a loopback address (its thread serves the socket), the log of what arrived and the
// byes of the clients. A derived server declares its MessageServer as its last member, so that
// the server's thread calls the handler only while the derived state lives, and hands it to
// serveOn() in its constructor.
// Thread contract: any thread; handler calls come on the server's thread.
template <typename Received>
class MessageTestServer : public MessageServer::IHandler {
public:
    bool bound() const { return server_->bound(); }
    uint16_t port() const { return server_->port(); }
    // A silent server neither acknowledges nor answers nor resends anything.
    void setSilent(bool silent) { server_->setSilent(silent); }
    // A probe to `relay`, so that a relay in front of the server learns its port.
    void greet(const MessageServer::Endpoint& relay) { server_->greet(relay); }
    void sendBye(const MessageServer::Endpoint& client) { server_->sendBye(client); }

    std::vector<Received> received() const { return arrivals_.items(); }
    size_t clientByes() const { return arrivals_.byes(); }
    // Waits until at least `count` messages have arrived; false at the deadline.
    bool waitReceived(size_t count, std::chrono::milliseconds deadline) const {
        return arrivals_.waitItems(count, deadline);
    }
    bool waitClientByes(size_t count, std::chrono::milliseconds deadline) const {
        return arrivals_.waitByes(count, deadline);
    }

    void onClientBye(const MessageServer::Endpoint&) override { arrivals_.addBye(); }

protected:
    // From the derived constructor, on the test thread; the methods above use `server`.
    void serveOn(MessageServer& server) { server_ = &server; }
    void record(Received received) { arrivals_.add(std::move(received)); }

private:
    ArrivalLog<Received> arrivals_;
    MessageServer* server_ = nullptr;
};

} // namespace orvo
