#pragma once

#include "tests/support/MessageTestServer.h"
#include "tools/roomserver/RoomDirectory.h"

#include <string>

namespace orvo {

class EventPrinter;
class JoinSigner;

// The room server's signalling end: JSON-array texts over the message layer's server role,
// one session per client address and port. Each text goes to the room logic; its answer goes
// back as [id, "event-ack", ...] when the text carried an id, and the notifications to the
// other members as [-1, "event", ...]. A client's bye ends its membership as dropped.
// Thread contract: the room logic runs on the server's one thread; construct and destroy from
// one thread.
class RoomSignalServer : public MessageTestServer::IHandler {
public:
    // Binds `address`:`port` (0: a free port); check bound().
    RoomSignalServer(EventPrinter& printer, const JoinSigner& signer, const std::string& address,
                     uint16_t port);

    bool bound() const { return server_.bound(); }
    uint16_t port() const { return server_.port(); }

    void onMessage(const MessageTestServer::Endpoint& client, uint8_t type,
                   const std::string& body) override;
    void onClientBye(const MessageTestServer::Endpoint& client) override;

private:
    void deliver(const RoomReply& reply);
    static std::string sessionKey(const MessageTestServer::Endpoint& client);
    static bool endpointOf(const std::string& key, MessageTestServer::Endpoint& client);

    EventPrinter& printer_;
    RoomDirectory directory_;
    MessageTestServer server_;  // last: its thread stops before the room logic goes
};

} // namespace orvo
