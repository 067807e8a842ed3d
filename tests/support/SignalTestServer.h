#pragma once

#include "tests/support/MessageTestServer.h"
#include "transport/SignalMessage.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvo {

// One text as the signalling server received it.
struct SignalTestServerReceived {
    std::string text;        // the text as it came
    SignalMessage message;   // decoded; event empty when it did not decode
    MessageServer::Endpoint client;
};

// A loopback signalling server: records every text it receives (decoded with the project's
// framing in the server role) and answers each message that carries an id and whose
// arguments are a JSON array with [id, "event-ack", ...], unless told to withhold; pushes
// notifications with negative ids, sends byes and goes silent on request.
// Thread contract: any thread; answers go out on the server's thread.
class SignalTestServer : public MessageTestServer<SignalTestServerReceived> {
public:
    using Received = SignalTestServerReceived;

    // Binds `address` on an ephemeral port (or `port`); check bound().
    explicit SignalTestServer(const std::string& address, uint16_t port = 0);

    // Answers of `event` from now on: their args ("[null]" unless set), or none at all.
    void setAckArgs(const std::string& event, const std::string& args);
    void withholdAcks(const std::string& event, bool withhold);
    // Every answer goes out twice (the copy must be dropped by the client).
    void setAckTwice(bool twice);
    // Sends `text` as it is (a hand-made frame) or a notification [id, "event", ...].
    void sendText(const MessageServer::Endpoint& client, const std::string& text);
    void notify(const MessageServer::Endpoint& client, const std::string& event,
                const std::string& args, int64_t id = -1);

    void onMessage(const MessageServer::Endpoint& client, uint8_t type,
                   const std::string& body) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> ackArgs_;
    std::map<std::string, bool> withheld_;
    bool ackTwice_ = false;
    MessageServer server_;  // last: its thread stops before the state above goes
};

} // namespace orvo
