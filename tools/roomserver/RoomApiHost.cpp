/*
 * Receives API messages from the message server, decodes each one, has RoomApiAnswers make the
 * reply, sends it back to the same client and prints one line about it.
 */
#include "tools/roomserver/RoomApiHost.h"

#include "tools/roomserver/EventPrinter.h"
#include "transport/HttpApiRequest.h"
#include "transport/HttpApiResponse.h"
#include "transport/MessagePacket.h"

namespace orvo {

// server_ is declared last and so is built last: it gets `this` as its handler, and answers_ must
// be ready before a message can reach onMessage().
RoomApiHost::RoomApiHost(EventPrinter& printer, const JoinSigner& signer,
                         const RoomApiAnswers::Settings& settings, const std::string& address,
                         uint16_t port, uint32_t timeoutSeconds)
    : printer_(printer), answers_(signer, settings), server_(this, address, port, timeoutSeconds) {}

void RoomApiHost::onMessage(const MessageServer::Endpoint& client, uint8_t type,
                            const std::string& body) {
    HttpApiRequest request;
    if (type != MessagePacket::kTypeApi ||
        !HttpApiRequest::decode(reinterpret_cast<const uint8_t*>(body.data()), body.size(),
                                request)) {
        printer_.print("API: a message from " + client.address().to_string() +
                       " that is no API request, dropped");
        return;
    }
    const RoomApiAnswers::Reply reply =
        answers_.answer(request.path, request.query, client.address().to_string());
    HttpApiResponse response;
    // Echoes the id so the client can match the answer to its request.
    response.requestId = request.requestId;
    response.status = reply.status;
    response.reason = reply.reason;
    response.body = reply.body;
    const std::vector<uint8_t> wire = response.encode();
    server_.send(client, MessagePacket::kTypeApi, std::string(wire.begin(), wire.end()));
    printer_.print(reply.line);
}

} // namespace orvo
