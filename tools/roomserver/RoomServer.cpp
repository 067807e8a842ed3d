#include "tools/roomserver/RoomServer.h"

namespace orvo {

RoomServer::RoomServer(const RoomServerOptions& options, EventPrinter& printer)
    : signer_(JoinSigner::withRandomSecret()),
      signal_(printer, signer_, options.host, options.signalPort,
              options.sessionTimeoutSeconds()),
      api_(printer, signer_,
           RoomApiAnswers::Settings{options.host, signal_.port(), options.tokenSeconds},
           options.host, options.apiPort, options.sessionTimeoutSeconds()) {}

} // namespace orvo
