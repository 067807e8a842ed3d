#pragma once

#include "tools/roomserver/RoomDirectory.h"
#include "transport/MessageServer.h"

#include <string>

namespace orvo {

class EventPrinter;
class JoinSigner;

// The room server's signalling end: JSON-array texts over one message session per client
// address and port. Each text goes to the room logic; its answer goes
// back as [id, "event-ack", ...] when the text carried an id, and the notifications to the
// other members as [-1, "event", ...]. A client's bye, or its silence for the idle limit,
// ends its membership as dropped. Every text it got and sent is printed with its arguments
// (secrets masked, see WireLine), next to the room logic's line of what happened.
// Thread contract: the room logic runs on the server's one thread; construct and destroy from
// one thread.
class RoomSignalServer : public MessageServer::IHandler {
public:
    // Binds `address`:`port` (0: a free port); check bound(). A client's session closes after
    // 1.5 s x `timeoutSeconds` of silence.
    RoomSignalServer(EventPrinter& printer, const JoinSigner& signer, const std::string& address,
                     uint16_t port, uint32_t timeoutSeconds);

    bool bound() const { return server_.bound(); }
    uint16_t port() const { return server_.port(); }

    // Server thread.
    void onMessage(const MessageServer::Endpoint& client, uint8_t type,
                   const std::string& body) override;
    void onClientBye(const MessageServer::Endpoint& client) override;
    void onClientSilent(const MessageServer::Endpoint& client) override;

private:
    void sessionEnded(const MessageServer::Endpoint& client, const std::string& why);
    void deliver(const std::vector<RoomDelivery>& notifications);
    static std::string sessionKey(const MessageServer::Endpoint& client);
    static bool endpointOf(const std::string& key, MessageServer::Endpoint& client);

    EventPrinter& printer_;
    RoomDirectory directory_;
    MessageServer server_;  // last: its thread stops before the room logic goes
};

} // namespace orvo
