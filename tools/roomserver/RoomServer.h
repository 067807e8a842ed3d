#pragma once

#include "tools/roomserver/JoinSigner.h"
#include "tools/roomserver/RoomApiHost.h"
#include "tools/roomserver/RoomServerOptions.h"
#include "tools/roomserver/RoomSignalServer.h"

namespace orvo {

class EventPrinter;

// The loopback room server: its signalling server and the API host that hands out the
// signalling server's address, on the options' host and ports, under one join-signature
// secret: made at start, or kept in the options' secret file so a restart signs alike. Both run on threads of their own from construction to destruction.
// Thread contract: construct and destroy from one thread; the accessors from any.
class RoomServer {
public:
    // Throws when the options' secret file cannot be used.
    RoomServer(const RoomServerOptions& options, EventPrinter& printer);

    // Both ports were free.
    bool bound() const { return signal_.bound() && api_.bound(); }
    uint16_t apiPort() const { return api_.port(); }
    uint16_t signalPort() const { return signal_.port(); }

private:
    const JoinSigner signer_;
    RoomSignalServer signal_;
    RoomApiHost api_;
};

} // namespace orvo
