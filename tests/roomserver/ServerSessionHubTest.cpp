#include "tools/roomserver/ServerSessionHub.h"

#include "tests/support/ArrivalLog.h"
#include "tests/support/MessageDatagram.h"
#include "tests/support/RawUdpPeer.h"
#include "tests/support/WaitUntil.h"
#include "transport/MessagePacket.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace orvo;

namespace {

// A raw far end on 127.0.0.1, so the hub serves there too, on an ephemeral port.
const char kHubHost[] = "127.0.0.1";
const uint64_t kPeerStamp = 4294967298;  // 0x1_00000002: both stamp words in use

// Answers every message with `reply` (or the message itself) and notes the ended sessions.
class AnsweringHandler : public ServerSessionHub::IHandler {
public:
    void onMessage(const ServerSessionHub::Endpoint& client, uint8_t type,
                   const std::string& body) override {
        messages.add(body);
        hub->send(client, type, reply.empty() ? body : reply);
    }
    void onClientBye(const ServerSessionHub::Endpoint&) override { byes.addBye(); }

    ServerSessionHub* hub = nullptr;
    std::string reply;
    ArrivalLog<std::string> messages;
    ArrivalLog<int> byes;
};

class ServerSessionHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        handler.hub = &hub;
        ASSERT_TRUE(hub.bound());
    }

    // A control packet as the client sends one: a one-byte zero body.
    static MessageDatagram control(uint8_t type, uint64_t stamp) {
        MessageDatagram packet;
        packet.header.type = type;
        packet.header.setStamp(stamp);
        packet.body = std::string(1, '\0');
        return packet;
    }

    static MessageDatagram dataPacket(uint64_t sequence, const std::string& body) {
        MessageDatagram data;
        data.header.type = MessagePacket::kTypeSignal;
        data.header.marker = true;
        data.header.sequence = sequence;
        data.header.setStamp(kPeerStamp);
        data.body = body;
        return data;
    }

    void sendTo(RawUdpPeer& peer, const MessageDatagram& datagram) {
        peer.sendTo(hub.port(), MessageDatagram::encode(datagram.header, datagram.body,
                                                        datagram.rtpSequence));
    }

    // The next datagram of `type` from the hub, with its bytes; type 0 at the deadline.
    MessageDatagram next(RawUdpPeer& peer, uint8_t type, std::vector<uint8_t>* bytes = nullptr) {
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

    AnsweringHandler handler;
    ServerSessionHub hub{&handler, kHubHost, 0, 10};
};

} // namespace

TEST_F(ServerSessionHubTest, AnAcknowledgementEchoesTheStampAndCarriesTheLoss) {
    RawUdpPeer peer;
    sendTo(peer, dataPacket(0, "[1, \"hello\", null]"));
    std::vector<uint8_t> bytes;
    const MessageDatagram ack = next(peer, MessagePacket::kTypeAck, &bytes);
    ASSERT_EQ(MessagePacket::kTypeAck, ack.header.type);
    EXPECT_EQ(controlBytes(MessagePacket::kTypeAck, ack.rtpSequence, kPeerStamp, 0x01000000u, 0,
                           1),
              bytes);
    ASSERT_TRUE(handler.messages.waitItems(1, std::chrono::seconds(5)));
    EXPECT_EQ("[1, \"hello\", null]", handler.messages.items()[0]);
}

TEST_F(ServerSessionHubTest, DataPacketsCarryTheServersStampAndTheLossBit) {
    RawUdpPeer peer;
    sendTo(peer, dataPacket(0, "[1, \"hello\", null]"));
    const MessageDatagram reply = next(peer, MessagePacket::kTypeSignal);
    ASSERT_EQ(MessagePacket::kTypeSignal, reply.header.type);
    EXPECT_EQ("[1, \"hello\", null]", reply.body);
    EXPECT_NE(0u, reply.header.stamp());
    EXPECT_NE(kPeerStamp, reply.header.stamp());
    EXPECT_TRUE(reply.header.lossPresent);
    EXPECT_TRUE(reply.header.marker);
    EXPECT_EQ(0u, reply.header.sequence);
    EXPECT_EQ(1u, reply.header.ackBase);
}

TEST_F(ServerSessionHubTest, ALargeReplyIsCutAsTheClientCutsIt) {
    // 2,143 bytes: three fragments of 715, 715 and 713, not 850, 850 and 443.
    handler.reply = std::string(2143, 'x');
    RawUdpPeer peer;
    sendTo(peer, dataPacket(0, "[1, \"large\", null]"));
    std::map<uint64_t, size_t> fragments;
    bool last = false;
    while (!last || fragments.size() < 3) {
        const MessageDatagram fragment = next(peer, MessagePacket::kTypeSignal);
        ASSERT_EQ(MessagePacket::kTypeSignal, fragment.header.type) << fragments.size();
        fragments[fragment.header.sequence] = fragment.body.size();
        last = last || fragment.header.marker;
    }
    EXPECT_EQ((std::map<uint64_t, size_t>{{0, 715}, {1, 715}, {2, 713}}), fragments);
}

TEST_F(ServerSessionHubTest, AnIdleSessionIsProbed) {
    RawUdpPeer peer;
    sendTo(peer, control(MessagePacket::kTypeProbe, kPeerStamp));
    const MessageDatagram echo = next(peer, MessagePacket::kTypeProbeEcho);
    ASSERT_EQ(MessagePacket::kTypeProbeEcho, echo.header.type);
    EXPECT_EQ(kPeerStamp, echo.header.stamp());
    EXPECT_TRUE(echo.header.lossPresent);
    // Silent from here on, the peer still hears the hub's probes, each with its own stamp.
    const MessageDatagram first = next(peer, MessagePacket::kTypeProbe);
    const MessageDatagram second = next(peer, MessagePacket::kTypeProbe);
    ASSERT_EQ(MessagePacket::kTypeProbe, second.header.type);
    EXPECT_TRUE(first.header.lossPresent);
    EXPECT_GE(second.header.stamp(), first.header.stamp() + 100);
}

TEST_F(ServerSessionHubTest, AByeEndsTheSessionAndAStrayDatagramOpensNoNewOne) {
    RawUdpPeer peer;
    sendTo(peer, dataPacket(0, "[1, \"hello\", null]"));
    ASSERT_TRUE(handler.messages.waitItems(1, std::chrono::seconds(5)));
    sendTo(peer, control(MessagePacket::kTypeBye, 0));
    std::vector<uint8_t> bytes;
    const MessageDatagram answer = next(peer, MessagePacket::kTypeBye, &bytes);
    ASSERT_EQ(MessagePacket::kTypeBye, answer.header.type);
    // A bye's header is all zero: no stamp, no flags.
    EXPECT_EQ(controlBytes(MessagePacket::kTypeBye, answer.rtpSequence, 0, 0, 0, 0), bytes);
    // The bye phase lasts its 500 ms, then the session is over.
    ASSERT_TRUE(handler.byes.waitByes(1, std::chrono::seconds(5)));
    EXPECT_EQ(0u, hub.clientCount());

    sendTo(peer, dataPacket(1, "[2, \"stray\", null]"));
    // Another peer's probe is handled after the stray datagram: its echo is the barrier.
    RawUdpPeer other;
    sendTo(other, control(MessagePacket::kTypeProbe, kPeerStamp));
    ASSERT_EQ(MessagePacket::kTypeProbeEcho, next(other, MessagePacket::kTypeProbeEcho).header.type);
    EXPECT_EQ(1u, hub.clientCount());
    EXPECT_EQ(1u, handler.messages.items().size());
    // What the peer still finds was sent before the session ended; none of it answers the stray.
    for (std::vector<uint8_t> late = peer.receive(0); !late.empty(); late = peer.receive(0)) {
        const MessageDatagram datagram = MessageDatagram::decode(late);
        EXPECT_FALSE(datagram.header.type == MessagePacket::kTypeAck &&
                     datagram.header.sequence == 1);
    }
}

TEST_F(ServerSessionHubTest, AByeFromAStrangerOpensNothing) {
    RawUdpPeer stranger;
    sendTo(stranger, control(MessagePacket::kTypeBye, 0));
    RawUdpPeer other;
    sendTo(other, control(MessagePacket::kTypeProbe, kPeerStamp));
    ASSERT_EQ(MessagePacket::kTypeProbeEcho, next(other, MessagePacket::kTypeProbeEcho).header.type);
    EXPECT_EQ(1u, hub.clientCount());
    EXPECT_TRUE(stranger.receive(0).empty());
}
