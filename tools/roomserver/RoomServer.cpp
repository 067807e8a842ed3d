/*
 * Builds the signer first, then the signalling server, then the API host, which is told the
 * signalling port actually in use; with port 0 that is known only once signal_ exists.
 */
#include "tools/roomserver/RoomServer.h"

namespace orvo {

RoomServer::RoomServer(const RoomServerOptions& options, EventPrinter& printer)
    : signer_(options.secretFile.empty() ? JoinSigner::withRandomSecret()
                                          : JoinSigner::fromSecretFile(options.secretFile)),
      signal_(printer, signer_, options.host, options.signalPort,
              options.sessionTimeoutSeconds()),
      api_(printer, signer_,
           RoomApiAnswers::Settings{options.host, signal_.port(), options.tokenSeconds},
           options.host, options.apiPort, options.sessionTimeoutSeconds()) {}

} // namespace orvo
