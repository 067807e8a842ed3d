/*
 * Checks how a message packet is laid out inside a kit packet: which types and inputs are
 * accepted, which bit each header field occupies, and how received bytes are read back. Outgoing
 * cases build a packet, set its header and compare the serialized bytes or the kit's own fields.
 * Incoming cases build a datagram by hand, parse it as a kit packet and wrap it. Packets are
 * reference counted, so a test that gets one releases it when done.
 */
#include "platform/netkit/RtpPacket.h"
#include "transport/MessagePacket.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orvo;

namespace {

// The buffer is sized by wireSize() before serialize() fills it, so the result also pins the
// packet's total length.
std::vector<uint8_t> wire(const MessagePacket& packet) {
    std::vector<uint8_t> bytes(packet.kitPacket()->wireSize());
    packet.kitPacket()->serialize(bytes.data());
    return bytes;
}

// A received datagram: kit header with the given type, marker, stamp and flag word, then the
// message payload bytes.
std::vector<uint8_t> datagram(uint8_t type, uint32_t flagWord, const std::vector<uint8_t>& payload) {
    // 24 bytes precede the payload: 12 of RTP header, 4 of extension header and two 4-byte
    // extension words, the second being the flag word. The RTP sequence is 9, the timestamp 1 and
    // the SSRC 2, so the send stamp reads 0x0000000100000002. Types up to 127 leave the marker
    // bit, the top bit of the type byte, clear.
    std::vector<uint8_t> bytes = {0x90, type, 0, 9, 0, 0, 0, 1, 0, 0, 0, 2, 0x4F, 0x4B, 0, 2,
                                  11, 0, 0, 0,
                                  static_cast<uint8_t>(flagWord >> 24),
                                  static_cast<uint8_t>(flagWord >> 16),
                                  static_cast<uint8_t>(flagWord >> 8),
                                  static_cast<uint8_t>(flagWord)};
    bytes.reserve(bytes.size() + payload.size());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Null means that either the parse or the wrap refused the bytes. Otherwise the caller owns the
// returned packet and must release it.
MessagePacket* wrapBytes(const std::vector<uint8_t>& bytes) {
    RtpPacket* kit = RtpPacket::parse(bytes.data(), bytes.size());
    if (!kit)
        return nullptr;
    MessagePacket* packet = MessagePacket::wrap(kit);
    // Drops only this function's own reference, whether or not the wrap succeeded; a wrapped
    // packet is still read through the kit packet after this.
    kit->Release();
    return packet;
}

} // namespace

TEST(MessagePacket, ValidTypes) {
    std::vector<int> valid;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int type = 0; type < 256; ++type)
        if (MessagePacket::isValidType(static_cast<uint8_t>(type)))
            valid.push_back(type);
    EXPECT_EQ(valid, (std::vector<int>{1, 2, 4, 5, 6, 11, 21, 123, 124, 125, 126, 127}));
    const uint8_t body = 1;
    // Mostly neighbours of accepted values, such as 20 and 22 around 21, or 122 and 128 around 123
    // to 127. A type above 127 would not fit beside the marker in its shared byte.
    for (uint8_t refused : {0, 3, 7, 8, 9, 10, 12, 20, 22, 122, 128, 255})
        EXPECT_EQ(MessagePacket::create(refused, &body, 1, 0), nullptr) << int(refused);
}

TEST(MessagePacket, ConstructorsRefuseEmptyInput) {
    const uint8_t body = 1;
    EXPECT_EQ(MessagePacket::create(1, nullptr, 1, 0), nullptr);
    EXPECT_EQ(MessagePacket::create(1, &body, 0, 0), nullptr);
    EXPECT_EQ(MessagePacket::createEmpty(1, 0, 0), nullptr);
    EXPECT_EQ(MessagePacket::create(1, &body, 1, 2), nullptr);  // no such pack mode
    EXPECT_EQ(MessagePacket::wrap(nullptr), nullptr);
    // A control packet still gets a body, one zero byte, which brings its payload to the 21 bytes
    // that wrap() demands.
    MessagePacket* control = MessagePacket::createControl(MessagePacket::kTypeBye);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->bodySize(), 1u);
    EXPECT_EQ(control->body()[0], 0);
    EXPECT_EQ(control->kitPacket()->packMode(), RtpPacket::kPackModeWire);
    control->Release();
}

TEST(MessagePacket, WritesHeaderGoldenBytes) {
    MessagePacket* packet = MessagePacket::create(11, "hi", 2, RtpPacket::kPackModeWire);
    ASSERT_NE(packet, nullptr);
    MessagePacketHeader header;
    header.marker = true;
    header.type = 11;
    header.setStamp(0x0000000100000002ull);
    header.sequence = (1ull << 48) + 5;  // only 48 bits travel
    header.ackBase = 0x0000A1B2C3D4E5F6ull;
    // Flags 0 and 63 are the two ends of the field: the top bit of its first byte and the lowest
    // bit of its last.
    header.ackFlags[0] = true;
    header.ackFlags[63] = true;
    header.lossPresent = true;
    header.lossPercent = 40;
    ASSERT_TRUE(packet->setHeader(header));
    // The second byte is the marker 0x80 joined with type 11, giving 0x8B. In the flag word
    // 0x01280000, bit 24 says that a loss is present and the next lower byte holds 40, or 0x28.
    const std::vector<uint8_t> expected = {
        0x90, 0x8B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,  // RTP
        0x4F, 0x4B, 0x00, 0x02, 0x0B, 0x00, 0x00, 0x00, 0x01, 0x28, 0x00, 0x00,  // kit ext.
        0x00, 0x00, 0x00, 0x00, 0x00, 0x05,                                      // sequence
        0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6,                                      // ackBase
        0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,                          // ackFlags
        'h', 'i'};
    EXPECT_EQ(wire(*packet), expected);

    MessagePacketHeader back;
    packet->getHeader(&back);
    EXPECT_EQ(back.sequence, 5u);
    EXPECT_EQ(back.ackBase, header.ackBase);
    EXPECT_EQ(back.ackFlags, header.ackFlags);
    EXPECT_EQ(back.stamp(), 0x0000000100000002ull);
    EXPECT_TRUE(back.marker);
    EXPECT_EQ(back.lossPercent, 40);

    header.type = 3;
    EXPECT_FALSE(packet->setHeader(header));
    EXPECT_EQ(wire(*packet), expected);  // refused headers write nothing
    packet->Release();
}

TEST(MessagePacket, SingleAckFlagsLandOnTheirBits) {
    struct Case {
        int flag;
        size_t byte;
        uint8_t value;
    };
    // Flag f belongs in byte 12 + f / 8 of the message header with value 0x80 >> (f % 8). Flag 8
    // thus opens byte 13 with 0x80, and flag 63 closes byte 19 with 0x01.
    for (const Case& c : {Case{0, 12, 0x80}, Case{7, 12, 0x01}, Case{8, 13, 0x80},
                          Case{63, 19, 0x01}}) {
        MessagePacket* packet = MessagePacket::createControl(MessagePacket::kTypeAck);
        MessagePacketHeader header;
        header.type = MessagePacket::kTypeAck;
        header.ackFlags[c.flag] = true;
        ASSERT_TRUE(packet->setHeader(header));
        const std::vector<uint8_t> bytes = wire(*packet);
        // The message header starts at wire byte 24, and its flags follow 6 bytes of sequence and
        // 6 of ackBase. Checking all eight bytes also shows that no other bit was set.
        for (size_t i = 12; i < 20; ++i)
            EXPECT_EQ(bytes[24 + i], i == c.byte ? c.value : 0) << "flag " << c.flag;
        packet->Release();
    }
}

TEST(MessagePacket, WrapsReceivedPayloadsOfAtLeast21Bytes) {
    // 20 bytes are exactly the message header (6 + 6 + 8) with no body, so one more byte is the
    // least that wraps.
    const std::vector<uint8_t> header20(20, 0);
    std::vector<uint8_t> header21(21, 0);
    header21[20] = 'z';
    EXPECT_EQ(wrapBytes(datagram(1, 0, header20)), nullptr);
    // These payloads are long enough, so the type alone causes the refusal.
    for (uint8_t type : {3, 7, 8, 9, 10})
        EXPECT_EQ(wrapBytes(datagram(type, 0, header21)), nullptr) << int(type);
    MessagePacket* data = wrapBytes(datagram(1, 0, header21));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->bodySize(), 1u);
    EXPECT_EQ(data->body()[0], 'z');
    EXPECT_EQ(data->sendStamp(), 0x0000000100000002ull);
    data->Release();
    MessagePacket* bye = wrapBytes(datagram(127, 0, header21));
    ASSERT_NE(bye, nullptr);
    EXPECT_EQ(bye->type(), MessagePacket::kTypeBye);
    bye->Release();
}

TEST(MessagePacket, ReadsTheFlagWord) {
    struct Case {
        uint32_t word;
        bool present;
        int percent;
        bool reserved1;
    };
    // The percent sits in bits 16 to 23: 0x23 is 35, and 0xC8 is 200. Bit 27 is reserved1 and is
    // read independently of the loss bits.
    const Case cases[] = {
        {0x01C80000, true, 100, false},  // 200 percent reads as 100
        {0x00C80000, false, 0, false},   // no bit 24: the percent is not read
        {0x01230000, true, 35, false},
        {0x08000000, false, 0, true},
    };
    const std::vector<uint8_t> payload(21, 0);
    for (const Case& c : cases) {
        MessagePacket* packet = wrapBytes(datagram(2, c.word, payload));
        ASSERT_NE(packet, nullptr);
        MessagePacketHeader header;
        packet->getHeader(&header);
        EXPECT_EQ(header.lossPresent, c.present) << std::hex << c.word;
        EXPECT_EQ(header.lossPercent, c.percent) << std::hex << c.word;
        EXPECT_EQ(header.reserved1, c.reserved1) << std::hex << c.word;
        packet->Release();
    }
}

TEST(MessagePacket, SetLossRateReplacesOnlyThePercent) {
    MessagePacket* packet = MessagePacket::createControl(MessagePacket::kTypeProbe);
    MessagePacketHeader header;
    header.type = MessagePacket::kTypeProbe;
    header.reserved2 = true;
    header.lossPresent = true;
    header.lossPercent = 40;
    ASSERT_TRUE(packet->setHeader(header));
    packet->setLossRate(0.25);
    // 0x05 is bit 26 (reserved2) plus bit 24 (present), and 0x19 is 25, from the rate 0.25 taken
    // as a fraction of one.
    EXPECT_EQ(packet->kitPacket()->mediaId(), 0x05190000u);  // reserved2, present, 25
    // Rates outside 0 to 1 are ignored rather than clamped, so the earlier 25 stays, whereas a
    // received percent above 100 is clamped.
    packet->setLossRate(-0.1);
    packet->setLossRate(1.5);
    EXPECT_EQ(packet->kitPacket()->mediaId(), 0x05190000u);
    packet->setLossRate(1.0);
    EXPECT_EQ(packet->kitPacket()->mediaId(), 0x05640000u);
    packet->Release();
}

TEST(MessagePacket, SendStampSplitsIntoTimestampAndSsrc) {
    MessagePacket* packet = MessagePacket::createControl(MessagePacket::kTypeProbe);
    // 4294967298 is 2^32 + 2, so the high word is 1 and the low word 2; swapped halves would show.
    packet->setSendStamp(4294967298ull);
    EXPECT_EQ(packet->kitPacket()->timestamp(), 1u);
    EXPECT_EQ(packet->kitPacket()->ssrc(), 2u);
    EXPECT_EQ(packet->sendStamp(), 4294967298ull);
    packet->Release();
}
