/*
 * Receives signalling texts, records each one and acknowledges those that qualify. The setters
 * change the answer rules under mutex_ from the test's thread, and onMessage() reads them under
 * the same lock for each message. Both notify() and the acknowledgements go out through
 * sendText().
 */
#include "tests/support/SignalTestServer.h"

#include "common/JsonValue.h"
#include "common/RapidJsonReader.h"
#include "transport/MessagePacket.h"

namespace orvo {

SignalTestServer::SignalTestServer(const std::string& address, uint16_t port)
    : server_(this, address, port) {
    serveOn(server_);
}

void SignalTestServer::setAckArgs(const std::string& event, const std::string& args) {
    std::lock_guard<std::mutex> lock(mutex_);
    ackArgs_[event] = args;
}

void SignalTestServer::withholdAcks(const std::string& event, bool withhold) {
    std::lock_guard<std::mutex> lock(mutex_);
    withheld_[event] = withhold;
}

void SignalTestServer::setAckTwice(bool twice) {
    std::lock_guard<std::mutex> lock(mutex_);
    ackTwice_ = twice;
}

void SignalTestServer::sendText(const MessageServer::Endpoint& client,
                                const std::string& text) {
    server_.send(client, MessagePacket::kTypeSignal, text);
}

void SignalTestServer::notify(const MessageServer::Endpoint& client, const std::string& event,
                              const std::string& args, int64_t id) {
    SignalMessage message;
    message.id = id;
    message.event = event;
    message.args = args;
    sendText(client, message.toFrame());
}

void SignalTestServer::onMessage(const MessageServer::Endpoint& client, uint8_t type,
                                 const std::string& body) {
    if (type != MessagePacket::kTypeSignal)
        return;
    Received received{body, SignalMessage(), client};
    // The client writes its arguments as a JSON array; a text with anything else there is
    // recorded as it came and never answered.
    JsonValue parsedArgs;
    // The steps run in order: the arguments are parsed only once the frame has been decoded.
    const bool readable = SignalMessage::fromFrame(body, received.message) &&
                          parseJsonWithRapidJson(received.message.args, parsedArgs) &&
                          parsedArgs.is(kJsonArray);
    SignalMessage ack;
    bool answer = false;
    bool twice = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string& event = received.message.event;
        // A message with a negative id gets no answer. An event without an entry in withheld_ gets
        // one holding false, so it is answered.
        if (readable && received.message.id >= 0 && !withheld_[event]) {
            answer = true;
            twice = ackTwice_;
            ack.id = received.message.id;
            ack.event = event + "-ack";
            auto args = ackArgs_.find(event);
            // With no arguments set, a "publish" with id 5 is answered by id 5, "publish-ack" and
            // [null].
            ack.args = args == ackArgs_.end() ? "[null]" : args->second;
        }
    }
    // Recorded before the answer goes out, so a client that has its acknowledgement can count on
    // the record being there. The move empties received; ack already holds its own copies.
    record(std::move(received));
    if (!answer)
        return;
    sendText(client, ack.toFrame());
    if (twice)
        sendText(client, ack.toFrame());
}

} // namespace orvo
