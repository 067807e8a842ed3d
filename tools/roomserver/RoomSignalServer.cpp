/*
 * Connects the message sessions to the room logic. An incoming text is parsed, handed to
 * directory_ under the client's "address:port" key, acknowledged, printed, and its notifications
 * are then sent to the other members. A bye and a silence time-out take the same path without an
 * acknowledgement. The key is the only link between a member and its session, so sessionKey and
 * endpointOf must stay exact inverses.
 */
#include "tools/roomserver/RoomSignalServer.h"

#include "tools/roomserver/EventPrinter.h"
#include "tools/roomserver/WireLine.h"
#include "transport/MessagePacket.h"
#include "transport/SignalMessage.h"

#include <charconv>
#include <memory>

namespace orvo {

namespace {

// Wall-clock time, handed to the room logic as its clock.
int64_t unixMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

RoomSignalServer::RoomSignalServer(EventPrinter& printer, const JoinSigner& signer,
                                   const std::string& address, uint16_t port, uint32_t timeoutSeconds)
    : printer_(printer),
      directory_(signer, unixMillis),
      server_(this, address, port, timeoutSeconds) {}

std::string RoomSignalServer::sessionKey(const MessageServer::Endpoint& client) {
    return client.address().to_string() + ":" + std::to_string(client.port());
}

bool RoomSignalServer::endpointOf(const std::string& key, MessageServer::Endpoint& client) {
    const size_t colon = key.rfind(':');
    if (colon == std::string::npos)
        return false;
    asio::error_code error;
    const asio::ip::address_v4 address = asio::ip::make_address_v4(key.substr(0, colon), error);
    uint16_t port = 0;
    auto [end, failed] = std::from_chars(key.data() + colon + 1, key.data() + key.size(), port);
    if (error || failed != std::errc() || end != key.data() + key.size())
        return false;
    client = MessageServer::Endpoint(address, port);
    return true;
}

void RoomSignalServer::onMessage(const MessageServer::Endpoint& client, uint8_t type,
                                 const std::string& body) {
    if (type != MessagePacket::kTypeSignal)
        return;
    const std::string key = sessionKey(client);
    SignalMessage message;
    if (!SignalMessage::fromFrame(body, message)) {
        printer_.print(key + ": a text that is no signalling message, dropped");
        return;
    }
    // The sender as it was before the message; its lines are made and printed once the
    // acknowledgement has left, in the same order, since the client waits for the
    // acknowledgement, not for them.
    const std::string sender = directory_.describe(key);
    const RoomReply reply = directory_.onMessage(key, message);
    // A negative id asks for no acknowledgement; the notifications sent below carry -1 for the
    // same reason.
    const bool acknowledged = message.id >= 0 && !reply.ackArgs.empty();
    SignalMessage ack;
    if (acknowledged) {
        ack.id = message.id;
        ack.event = message.event + "-ack";
        ack.args = reply.ackArgs;
        server_.send(client, MessagePacket::kTypeSignal, ack.toFrame());
    }
    printer_.print(WireLine::received(sender, message.event, message.args));
    if (!reply.line.empty())
        printer_.print(reply.line);
    // The sender is described afresh, since the message may have changed what the directory knows
    // of it, for example by a login.
    if (acknowledged)
        printer_.print(WireLine::sent(directory_.describe(key), ack.event, ack.args));
    // Goes last, so the client's own acknowledgement is handed to the server ahead of any
    // notification the message caused.
    deliver(reply.notifications);
}

void RoomSignalServer::onClientBye(const MessageServer::Endpoint& client) {
    sessionEnded(client, "its session ended");
}

void RoomSignalServer::onClientSilent(const MessageServer::Endpoint& client) {
    sessionEnded(client, "silent for " + std::to_string(server_.silenceLimit().count()) + " ms");
}

// Shared end of a session: `why` reaches the room logic, which decides whom to notify.
void RoomSignalServer::sessionEnded(const MessageServer::Endpoint& client,
                                    const std::string& why) {
    const RoomReply reply = directory_.onSessionEnded(sessionKey(client), why);
    if (!reply.line.empty())
        printer_.print(reply.line);
    deliver(reply.notifications);
}

void RoomSignalServer::deliver(const std::vector<RoomDelivery>& notifications) {
    // The deliveries of one notification to many members share its text: it is framed, and
    // masked for the lines, once, and every member's session holds that one frame.
    const RoomDelivery* framed = nullptr;
    SharedText frame;
    std::string shown;
    for (const RoomDelivery& delivery : notifications) {
        MessageServer::Endpoint member;
        // A member key that does not parse is skipped without stopping the rest.
        if (!endpointOf(delivery.member, member))
            continue;
        // Compares the shared text by identity, not content, which is cheap; equal texts held
        // separately are merely framed again. For deliveries A, A, B the frame is built twice.
        // `framed` points into `notifications`, which must not change during the loop.
        if (!framed || framed->event != delivery.event ||
            framed->args.shared() != delivery.args.shared()) {
            SignalMessage notification;
            notification.id = -1;
            notification.event = delivery.event;
            notification.args = delivery.args;
            frame = std::make_shared<const std::string>(notification.toFrame());
            shown = WireLine::maskedArgs(delivery.event, delivery.args);
            framed = &delivery;
        }
        server_.send(member, MessagePacket::kTypeSignal, frame);
        printer_.print(WireLine::sentMasked(directory_.describe(delivery.member), delivery.event,
                                            shown));
    }
}

} // namespace orvo
