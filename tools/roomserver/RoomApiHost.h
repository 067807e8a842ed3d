#pragma once

#include "tools/roomserver/RoomApiAnswers.h"
#include "transport/MessageServer.h"

#include <string>

namespace orvo {

class EventPrinter;

// The room server's UDP API host: "*UHTTP" requests over one message session per client,
// decoded and answered with the project's codecs, each answer carrying its request's id.
// Thread contract: answers are made on the server's one thread; construct and destroy from one
// thread.
class RoomApiHost : public MessageServer::IHandler {
public:
    // Binds `address`:`port`; check bound(). A client's session closes after 1.5 s x
    // `timeoutSeconds` of silence.
    RoomApiHost(EventPrinter& printer, const JoinSigner& signer,
                const RoomApiAnswers::Settings& settings, const std::string& address,
                uint16_t port, uint32_t timeoutSeconds);

    bool bound() const { return server_.bound(); }
    uint16_t port() const { return server_.port(); }

    // Server thread.
    void onMessage(const MessageServer::Endpoint& client, uint8_t type,
                   const std::string& body) override;

private:
    EventPrinter& printer_;
    const RoomApiAnswers answers_;
    MessageServer server_;  // last: its thread stops before the answers go
};

} // namespace orvo
