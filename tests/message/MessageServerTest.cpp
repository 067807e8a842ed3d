// The server end of the message layer, and each loopback server built on it, against a raw far
// end: what they send keeps the client's sender rules, read with the project's decoder and
// compared with golden bytes.
#include "transport/MessageServer.h"

#include "platform/netkit/Reactor.h"
#include "tests/support/ApiTestHost.h"
#include "tests/support/ArrivalLog.h"
#include "tests/support/MessageDatagram.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/RawUdpPeer.h"
#include "tests/support/RecordingMessageObserver.h"
#include "tests/support/SignalTestServer.h"
#include "tests/support/WaitUntil.h"
#include "transport/HttpApiRequest.h"
#include "transport/HttpApiResponse.h"
#include "transport/MessagePacket.h"
#include "transport/SignalMessage.h"
#include "transport/UdpMessageSession.h"

#include <asio/ip/address_v4.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// A raw far end on 127.0.0.1, so the servers serve there too, on ephemeral ports.
const char kHost[] = "127.0.0.1";
const uint64_t kPeerStamp = 4294967298;  // 0x1_00000002: both stamp words in use

MessageServer::Endpoint endpointOf(const RawUdpPeer& peer) {
    return MessageServer::Endpoint(asio::ip::make_address_v4(kHost), peer.port());
}

// One server under test: a message it answers, the answer it gives, and what it was told.
class ServerUnderTest {
public:
    virtual ~ServerUnderTest() = default;
    virtual uint16_t port() const = 0;
    // The type of the messages it serves.
    virtual uint8_t type() const = 0;
    // A message it answers with reply(); heard() once it got that message.
    virtual std::string request() const = 0;
    virtual std::string reply() const = 0;
    virtual bool heard() const = 0;
    // A message whose answer is `bytes` long.
    virtual std::string largeRequest(size_t bytes) = 0;
    virtual size_t messages() const = 0;
    virtual bool waitMessages(size_t count) const = 0;
    virtual bool waitClientByes(size_t count) const = 0;
    virtual size_t clientByes() const = 0;
    virtual size_t clientCount() const = 0;
    virtual void greet(const MessageServer::Endpoint& relay) = 0;
    virtual void sendBye(const MessageServer::Endpoint& client) = 0;
};

// The bare server with a handler that answers every message with `reply` or the message itself.
class BareServer : public ServerUnderTest, public MessageServer::IHandler {
public:
    uint16_t port() const override { return server_.port(); }
    uint8_t type() const override { return MessagePacket::kTypeSignal; }
    std::string request() const override { return "[1, \"hello\", null]"; }
    std::string reply() const override { return request(); }
    bool heard() const override {
        const std::vector<std::string> items = messages_.items();
        return !items.empty() && items[0] == request();
    }
    std::string largeRequest(size_t bytes) override {
        std::lock_guard<std::mutex> lock(replyMutex_);
        reply_ = std::string(bytes, 'x');
        return "[2, \"large\", null]";
    }
    size_t messages() const override { return messages_.items().size(); }
    bool waitMessages(size_t count) const override { return messages_.waitItems(count, 5s); }
    bool waitClientByes(size_t count) const override { return messages_.waitByes(count, 5s); }
    size_t clientByes() const override { return messages_.byes(); }
    size_t clientCount() const override { return server_.clientCount(); }
    void greet(const MessageServer::Endpoint& relay) override { server_.greet(relay); }
    void sendBye(const MessageServer::Endpoint& client) override { server_.sendBye(client); }

    void onMessage(const MessageServer::Endpoint& client, uint8_t type,
                   const std::string& body) override {
        messages_.add(body);
        std::string reply;
        {
            // Set by the test's thread, which only a datagram orders before this call.
            std::lock_guard<std::mutex> lock(replyMutex_);
            reply = reply_.empty() ? body : reply_;
        }
        server_.send(client, type, reply);
    }
    void onClientBye(const MessageServer::Endpoint&) override { messages_.addBye(); }

private:
    std::mutex replyMutex_;
    std::string reply_;
    ArrivalLog<std::string> messages_;
    MessageServer server_{this, kHost, 0, 10};  // last: its thread stops first
};

// What the two test servers share in the table.
template <typename Server>
class TestServer : public ServerUnderTest {
public:
    uint16_t port() const override { return server_.port(); }
    size_t messages() const override { return server_.received().size(); }
    bool waitMessages(size_t count) const override { return server_.waitReceived(count, 5s); }
    bool waitClientByes(size_t count) const override { return server_.waitClientByes(count, 5s); }
    size_t clientByes() const override { return server_.clientByes(); }
    size_t clientCount() const override { return server_.clientCount(); }
    void greet(const MessageServer::Endpoint& relay) override { server_.greet(relay); }
    void sendBye(const MessageServer::Endpoint& client) override { server_.sendBye(client); }

protected:
    Server server_{kHost, 0};
};

class SignalServer : public TestServer<SignalTestServer> {
public:
    uint8_t type() const override { return MessagePacket::kTypeSignal; }
    std::string request() const override { return "[1, \"hello\", null]"; }
    std::string reply() const override { return "[1, \"hello-ack\", null]"; }
    bool heard() const override {
        const auto received = server_.received();
        return !received.empty() && received[0].text == request();
    }
    std::string largeRequest(size_t bytes) override {
        SignalMessage ack;
        ack.id = 2;
        ack.event = "large-ack";
        ack.args = "[\"\"]";
        const size_t frame = ack.toFrame().size();
        server_.setAckArgs("large", "[\"" + std::string(bytes - frame, 'x') + "\"]");
        return "[2, \"large\", null]";
    }
};

class ApiHost : public TestServer<ApiTestHost> {
public:
    uint8_t type() const override { return MessagePacket::kTypeApi; }
    std::string request() const override { return encode(1, "/hello"); }
    std::string reply() const override {
        HttpApiResponse response;
        response.requestId = 1;
        response.status = "200";
        response.reason = "OK";
        response.body = "{}";
        const std::vector<uint8_t> bytes = response.encode();
        return std::string(bytes.begin(), bytes.end());
    }
    bool heard() const override {
        const auto received = server_.received();
        return !received.empty() && received[0].request.path == "/hello";
    }
    std::string largeRequest(size_t bytes) override {
        HttpApiResponse response;
        response.status = "200";
        response.reason = "OK";
        const size_t empty = response.encode().size();
        server_.script("/large", {{"200", "OK", std::string(bytes - empty, 'x')}});
        return encode(2, "/large");
    }

private:
    static std::string encode(uint64_t requestId, const std::string& path) {
        HttpApiRequest request;
        request.requestId = requestId;
        request.host = "api.test";
        request.path = path;
        request.updateLengths();
        const std::vector<uint8_t> bytes = request.encode();
        return std::string(bytes.begin(), bytes.end());
    }
};

struct ServerKind {
    const char* name;
    std::function<std::unique_ptr<ServerUnderTest>()> make;
};

void PrintTo(const ServerKind& kind, std::ostream* out) {
    *out << kind.name;
}

class MessageServerTest : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        server = GetParam().make();
        ASSERT_NE(0, server->port());
    }

    // A control packet as the client sends one: a one-byte zero body.
    static MessageDatagram control(uint8_t type, uint64_t stamp) {
        MessageDatagram packet;
        packet.header.type = type;
        packet.header.setStamp(stamp);
        packet.body = std::string(1, '\0');
        return packet;
    }

    MessageDatagram dataPacket(uint64_t sequence, const std::string& body) const {
        MessageDatagram data;
        data.header.type = server->type();
        data.header.marker = true;
        data.header.sequence = sequence;
        data.header.setStamp(kPeerStamp);
        data.body = body;
        return data;
    }

    void sendTo(RawUdpPeer& peer, const MessageDatagram& datagram) {
        peer.sendTo(server->port(), MessageDatagram::encode(datagram.header, datagram.body,
                                                            datagram.rtpSequence));
    }

    // The next datagram of `type` from the server, with its bytes; type 0 at the deadline.
    static MessageDatagram next(RawUdpPeer& peer, uint8_t type,
                                std::vector<uint8_t>* bytes = nullptr) {
        for (;;) {
            const std::vector<uint8_t> received = peer.receive();
            if (received.empty())
                return MessageDatagram();
            MessageDatagram datagram = MessageDatagram::decode(received);
            if (datagram.header.type == type) {
                if (bytes)
                    *bytes = received;
                return datagram;
            }
        }
    }

    // Golden bytes: RTP version 2 with the extension bit, `payloadType`, the datagram's own RTP
    // sequence, stamp words, the kit extension (profile 0x4F4B, 2 words, media type 11), the
    // flag word, then the 20-byte message header and a one-byte body.
    static std::vector<uint8_t> controlBytes(uint8_t payloadType, uint16_t rtpSequence,
                                             uint64_t stamp, uint32_t flagWord,
                                             uint64_t sequence, uint64_t ackBase) {
        std::vector<uint8_t> bytes = {0x90, payloadType,
                                      static_cast<uint8_t>(rtpSequence >> 8),
                                      static_cast<uint8_t>(rtpSequence)};
        auto put = [&bytes](uint64_t value, int size) {
            for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
                bytes.push_back(static_cast<uint8_t>(value >> shift));
        };
        put(stamp >> 32, 4);
        put(stamp & 0xffffffffu, 4);
        put(0x4F4B0002u, 4);
        put(0x0B000000u, 4);
        put(flagWord, 4);
        put(sequence, 6);
        put(ackBase, 6);
        put(0, 8);
        bytes.push_back(0);
        return bytes;
    }

    // The first data packet a new client session sends with `body`, caught on its way out.
    std::vector<uint8_t> newSessionsFirstDataPacket(const std::string& body) const {
        RawUdpPeer catcher;
        Reactor reactor{Reactor::Options{}};
        auto* observer = new RecordingMessageObserver();
        UdpMessageSession* session = UdpMessageSession::create();
        const auto ready = [](const RecordingMessageObserver::Records& r) { return r.oks == 1; };
        const bool sent =
            reactor.start() &&
            session->init(observer, &reactor, kHost, catcher.port(), kHost, 10) &&
            observer->waitFor(ready) &&
            (server->type() == MessagePacket::kTypeApi
                 ? session->sendApi(body.data(), body.size())
                 : session->sendSignal(body.data(), body.size()));
        std::vector<uint8_t> first = sent ? catcher.receive() : std::vector<uint8_t>();
        while (!first.empty() && !MessageDatagram::decode(first).isData())
            first = catcher.receive();
        session->fini();
        session->Release();
        reactor.stop();
        observer->Release();
        return first;
    }

    // Waits until the server has opened a session for `peer`, barred by its probe's echo.
    void openSession(RawUdpPeer& peer) {
        sendTo(peer, control(MessagePacket::kTypeProbe, kPeerStamp));
        ASSERT_EQ(MessagePacket::kTypeProbeEcho,
                  next(peer, MessagePacket::kTypeProbeEcho).header.type);
    }

    std::unique_ptr<ServerUnderTest> server;
};

} // namespace

TEST_P(MessageServerTest, AnAcknowledgementEchoesTheStampAndCarriesTheLoss) {
    RawUdpPeer peer;
    sendTo(peer, dataPacket(0, server->request()));
    std::vector<uint8_t> bytes;
    const MessageDatagram ack = next(peer, MessagePacket::kTypeAck, &bytes);
    ASSERT_EQ(MessagePacket::kTypeAck, ack.header.type);
    EXPECT_EQ(controlBytes(MessagePacket::kTypeAck, ack.rtpSequence, kPeerStamp, 0x01000000u, 0,
                           1),
              bytes);
    ASSERT_TRUE(server->waitMessages(1));
    EXPECT_TRUE(server->heard());
}

TEST_P(MessageServerTest, DataPacketsCarryTheServersStampAndTheLossBit) {
    RawUdpPeer peer;
    sendTo(peer, dataPacket(0, server->request()));
    const MessageDatagram reply = next(peer, server->type());
    ASSERT_EQ(server->type(), reply.header.type);
    EXPECT_EQ(server->reply(), reply.body);
    EXPECT_NE(0u, reply.header.stamp());
    EXPECT_NE(kPeerStamp, reply.header.stamp());
    EXPECT_TRUE(reply.header.lossPresent);
    EXPECT_TRUE(reply.header.marker);
    EXPECT_EQ(0u, reply.header.sequence);
    EXPECT_EQ(1u, reply.header.ackBase);
}

TEST_P(MessageServerTest, ALargeReplyIsCutAsTheClientCutsIt) {
    // 2,143 bytes: three fragments of 715, 715 and 713, not 850, 850 and 443.
    RawUdpPeer peer;
    sendTo(peer, dataPacket(0, server->largeRequest(2143)));
    std::map<uint64_t, size_t> fragments;
    bool last = false;
    while (!last || fragments.size() < 3) {
        const MessageDatagram fragment = next(peer, server->type());
        ASSERT_EQ(server->type(), fragment.header.type) << fragments.size();
        fragments[fragment.header.sequence] = fragment.body.size();
        last = last || fragment.header.marker;
    }
    EXPECT_EQ((std::map<uint64_t, size_t>{{0, 715}, {1, 715}, {2, 713}}), fragments);
}

TEST_P(MessageServerTest, AnIdleSessionIsProbed) {
    RawUdpPeer peer;
    sendTo(peer, control(MessagePacket::kTypeProbe, kPeerStamp));
    const MessageDatagram echo = next(peer, MessagePacket::kTypeProbeEcho);
    ASSERT_EQ(MessagePacket::kTypeProbeEcho, echo.header.type);
    EXPECT_EQ(kPeerStamp, echo.header.stamp());
    EXPECT_TRUE(echo.header.lossPresent);
    // Silent from here on, the peer still hears the server's probes, each with its own stamp.
    const MessageDatagram first = next(peer, MessagePacket::kTypeProbe);
    const MessageDatagram second = next(peer, MessagePacket::kTypeProbe);
    ASSERT_EQ(MessagePacket::kTypeProbe, second.header.type);
    EXPECT_TRUE(first.header.lossPresent);
    EXPECT_GE(second.header.stamp(), first.header.stamp() + 100);
}

TEST_P(MessageServerTest, AByeEndsTheSessionAndAStrayDatagramOpensNoNewOne) {
    RawUdpPeer peer;
    sendTo(peer, dataPacket(0, server->request()));
    ASSERT_TRUE(server->waitMessages(1));
    sendTo(peer, control(MessagePacket::kTypeBye, 0));
    std::vector<uint8_t> bytes;
    const MessageDatagram answer = next(peer, MessagePacket::kTypeBye, &bytes);
    ASSERT_EQ(MessagePacket::kTypeBye, answer.header.type);
    // A bye's header is all zero: no stamp, no flags.
    EXPECT_EQ(controlBytes(MessagePacket::kTypeBye, answer.rtpSequence, 0, 0, 0, 0), bytes);
    // The bye phase lasts its 500 ms, then the session is over.
    ASSERT_TRUE(server->waitClientByes(1));
    EXPECT_EQ(0u, server->clientCount());
    // What the peer still finds was sent before the session ended.
    while (!peer.receive(0).empty()) {
    }

    // What the ended session may still send; only a new session's first data packet (sequence
    // 0, acknowledging nothing) opens one.
    MessageDatagram acknowledgesAnswer = dataPacket(0, server->request());
    acknowledgesAnswer.header.ackBase = 1;
    MessageDatagram flagsAnAnswer = dataPacket(0, server->request());
    flagsAnAnswer.header.ackFlags[1] = true;
    MessageDatagram ack = control(MessagePacket::kTypeAck, kPeerStamp);
    ack.header.ackBase = 1;
    const std::vector<std::pair<const char*, MessageDatagram>> strays = {
        {"a later data packet", dataPacket(1, server->request())},
        {"sequence 0 acknowledging the server's first message", acknowledgesAnswer},
        {"sequence 0 acknowledging the server's second message", flagsAnAnswer},
        {"a probe", control(MessagePacket::kTypeProbe, kPeerStamp)},
        {"an acknowledgement", ack},
        {"a bye", control(MessagePacket::kTypeBye, 0)},
    };
    RawUdpPeer other;
    for (const auto& stray : strays) {
        SCOPED_TRACE(stray.first);
        sendTo(peer, stray.second);
        // Another peer's probe is handled after the stray datagram: its echo is the barrier.
        openSession(other);
        EXPECT_EQ(1u, server->clientCount());
    }
    EXPECT_EQ(1u, server->messages());
    // None of the strays is answered.
    for (std::vector<uint8_t> late = peer.receive(0); !late.empty(); late = peer.receive(0)) {
        const MessageDatagram datagram = MessageDatagram::decode(late);
        EXPECT_FALSE(datagram.header.type == MessagePacket::kTypeAck &&
                     datagram.header.sequence == 1);
        ADD_FAILURE() << "a stray was answered with type " << int(datagram.header.type);
    }
}

TEST_P(MessageServerTest, ANewClientOnAnEndedClientsPortIsServedAtOnce) {
    uint16_t port = 0;
    {
        RawUdpPeer ended;
        port = ended.port();
        sendTo(ended, dataPacket(0, server->request()));
        ASSERT_TRUE(server->waitMessages(1));
        sendTo(ended, control(MessagePacket::kTypeBye, 0));
        ASSERT_TRUE(server->waitClientByes(1));
    }
    // The kernel hands the ended client's port to a new one, whose session begins afresh.
    const std::vector<uint8_t> first = newSessionsFirstDataPacket(server->request());
    ASSERT_FALSE(first.empty());
    RawUdpPeer peer(port);
    ASSERT_EQ(port, peer.port());
    peer.sendTo(server->port(), first);
    const MessageDatagram reply = next(peer, server->type());
    ASSERT_EQ(server->type(), reply.header.type);
    EXPECT_EQ(server->reply(), reply.body);
    EXPECT_EQ(0u, reply.header.sequence);
    EXPECT_EQ(1u, reply.header.ackBase);
    ASSERT_TRUE(server->waitMessages(2));
    EXPECT_EQ(1u, server->clientCount());

    // Once that session ends too, its strays open nothing again.
    sendTo(peer, control(MessagePacket::kTypeBye, 0));
    ASSERT_TRUE(server->waitClientByes(2));
    sendTo(peer, dataPacket(1, server->request()));
    RawUdpPeer other;
    openSession(other);
    EXPECT_EQ(1u, server->clientCount());
}

TEST_P(MessageServerTest, AByeFromAStrangerOpensNothing) {
    RawUdpPeer stranger;
    sendTo(stranger, control(MessagePacket::kTypeBye, 0));
    RawUdpPeer other;
    openSession(other);
    EXPECT_EQ(1u, server->clientCount());
    EXPECT_TRUE(stranger.receive(0).empty());
}

TEST_P(MessageServerTest, TheServersByeHasAnAllZeroHeaderAndRepeatsThroughItsPhase) {
    RawUdpPeer peer;
    openSession(peer);
    server->sendBye(endpointOf(peer));
    std::vector<uint8_t> bytes;
    const MessageDatagram first = next(peer, MessagePacket::kTypeBye, &bytes);
    ASSERT_EQ(MessagePacket::kTypeBye, first.header.type);
    EXPECT_EQ(controlBytes(MessagePacket::kTypeBye, first.rtpSequence, 0, 0, 0, 0), bytes);
    const MessageDatagram second = next(peer, MessagePacket::kTypeBye, &bytes);
    ASSERT_EQ(MessagePacket::kTypeBye, second.header.type);
    EXPECT_EQ(controlBytes(MessagePacket::kTypeBye, second.rtpSequence, 0, 0, 0, 0), bytes);
    // The session ends with its phase, and no client's bye is counted for it.
    EXPECT_TRUE(waitUntil([this] { return server->clientCount() == 0; }, 5s));
    EXPECT_EQ(0u, server->clientByes());
}

TEST_P(MessageServerTest, AGreetingIsTheSessionsOwnProbe) {
    RawUdpPeer relay;
    server->greet(endpointOf(relay));
    const MessageDatagram probe = next(relay, MessagePacket::kTypeProbe);
    ASSERT_EQ(MessagePacket::kTypeProbe, probe.header.type);
    EXPECT_NE(0u, probe.header.stamp());
    EXPECT_TRUE(probe.header.lossPresent);
    EXPECT_EQ(1u, server->clientCount());
}

namespace {

// A handler that answers, then holds the server's thread until the client has the answer.
class HoldingHandler : public MessageServer::IHandler {
public:
    void onMessage(const MessageServer::Endpoint& client, uint8_t type,
                   const std::string& body) override {
        server.send(client, type, body);
        answeredWhileHeld = waitUntil([this] { return clientHasAnswer.load(); }, 5s);
        handled = true;
    }

    std::atomic<bool> clientHasAnswer{false};
    std::atomic<bool> answeredWhileHeld{false};
    std::atomic<bool> handled{false};
    MessageServer server{this, kHost, 0, 10};  // last: its thread stops first
};

// A server on an address of its own that notes who greeted it and whose session ended with a
// bye, and three clients with sessions of their own that greet it.
struct SharedTextWorld : MessageServer::IHandler {
    using Records = RecordingMessageObserver::Records;
    struct Client {
        RecordingMessageObserver* observer = nullptr;
        UdpMessageSession* session = nullptr;
    };
    static constexpr size_t kClients = 3;
    static constexpr const char* kServerAddress = "127.0.0.29";
    static constexpr const char* kClientAddress = "127.0.0.32";

    SharedTextWorld() {
        EXPECT_TRUE(reactor.start());
        for (Client& client : clients) {
            client.observer = new RecordingMessageObserver();
            client.session = UdpMessageSession::create();
            EXPECT_TRUE(client.session->init(client.observer, &reactor, kServerAddress,
                                             server.port(), kClientAddress, 10));
            EXPECT_TRUE(client.observer->waitFor([](const Records& r) { return r.oks == 1; }));
            EXPECT_TRUE(client.session->sendSignal("hello", 5));
        }
    }
    ~SharedTextWorld() override {
        for (Client& client : clients) {
            client.session->fini();
            client.session->Release();
            client.observer->Release();
        }
        reactor.stop();
    }

    // The server's name for the client's session, once it greeted; false before.
    bool endpointOf(const Client& client, MessageServer::Endpoint& endpoint) const {
        for (const MessageServer::Endpoint& greeter : greeted.items()) {
            if (greeter.port() == client.session->localPort()) {
                endpoint = greeter;
                return true;
            }
        }
        return false;
    }

    void onMessage(const MessageServer::Endpoint& client, uint8_t, const std::string&) override {
        greeted.add(client);
    }
    void onClientBye(const MessageServer::Endpoint&) override { greeted.addBye(); }

    ArrivalLog<MessageServer::Endpoint> greeted;
    Client clients[kClients];
    Reactor reactor{Reactor::Options{}};
    MessageServer server{this, kServerAddress, 0, 10};  // last: its thread stops first
};

} // namespace

TEST(MessageServerSharedTextTest, AClientWhoseSessionEndsMidSendLeavesTheOthersTheirWholeText) {
    // One text to every client is held once, by all their sessions: the session that ends
    // early and lets go of it takes nothing of the others' bytes along.
    SharedTextWorld world;
    ASSERT_TRUE(world.greeted.waitItems(SharedTextWorld::kClients, 5s));
    const std::string expected = randomBytes(UdpMessageSession::kMaxMessageBytes);
    SharedText text = std::make_shared<const std::string>(expected);
    for (const SharedTextWorld::Client& client : world.clients) {
        MessageServer::Endpoint endpoint;
        ASSERT_TRUE(world.endpointOf(client, endpoint));
        EXPECT_TRUE(world.server.send(endpoint, MessagePacket::kTypeSignal, text));
    }
    text.reset();  // the sessions hold it now
    SharedTextWorld::Client& leaving = world.clients[0];
    ASSERT_TRUE(leaving.session->closeGracefully());
    ASSERT_TRUE(world.greeted.waitByes(1, 5s));
    // The pacer needs over 2 s for the text: the others were still receiving it.
    for (size_t i = 1; i < SharedTextWorld::kClients; ++i)
        ASSERT_TRUE(world.clients[i].observer->snapshot().messages.empty()) << i;
    for (size_t i = 1; i < SharedTextWorld::kClients; ++i) {
        ASSERT_TRUE(world.clients[i].observer->waitFor(
            [](const SharedTextWorld::Records& r) { return !r.messages.empty(); }, 30s))
            << i;
        const SharedTextWorld::Records records = world.clients[i].observer->snapshot();
        ASSERT_EQ(1u, records.messages.size()) << i;
        // Compared whole, but not printed: it is 4 MiB.
        EXPECT_EQ(expected.size(), records.messages[0].body.size()) << i;
        EXPECT_TRUE(records.messages[0].body == expected) << i;
    }
}

TEST(MessageServerAnswerTest, AnAnswerLeavesBeforeTheHandlerReturns) {
    // What the handler prints or does after its answer must not hold the answer back.
    HoldingHandler handler;
    RawUdpPeer peer;
    MessageDatagram data;
    data.header.type = MessagePacket::kTypeSignal;
    data.header.marker = true;
    data.header.setStamp(kPeerStamp);
    data.body = "[1, \"hello\", null]";
    peer.sendTo(handler.server.port(),
                MessageDatagram::encode(data.header, data.body, data.rtpSequence));
    MessageDatagram answer;
    do {
        const std::vector<uint8_t> received = peer.receive();
        ASSERT_FALSE(received.empty());
        answer = MessageDatagram::decode(received);
    } while (answer.header.type != MessagePacket::kTypeSignal);
    handler.clientHasAnswer = true;
    EXPECT_EQ(data.body, answer.body);
    ASSERT_TRUE(waitUntil([&] { return handler.handled.load(); }, 10s));
    EXPECT_TRUE(handler.answeredWhileHeld);
}

INSTANTIATE_TEST_SUITE_P(
    EveryServer, MessageServerTest,
    ::testing::Values(ServerKind{"Bare", [] { return std::make_unique<BareServer>(); }},
                      ServerKind{"Signal", [] { return std::make_unique<SignalServer>(); }},
                      ServerKind{"Api", [] { return std::make_unique<ApiHost>(); }}),
    [](const ::testing::TestParamInfo<ServerKind>& info) { return info.param.name; });
