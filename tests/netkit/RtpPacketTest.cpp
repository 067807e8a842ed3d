/*
 * Checks the packet's byte layout in both directions against one fixed datagram, then the inputs
 * that create and parse refuse. Setters fill the fields, wireSize and serialize write them out,
 * and parse reads them back from the same bytes. A refusal is a null pointer; a packet that was
 * returned is given up with Release.
 */
#include "platform/netkit/RtpPacket.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orvo;

namespace {

// marker, type 11, sequence 0x1234, timestamp 0x01020304, SSRC 0xA0B0C0D0, mmType 11,
// media-id 0x01280000, payload "xyz"
const std::vector<uint8_t> kGolden = {
    0x90, 0x8B, 0x12, 0x34, 0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0,
    0x4F, 0x4B, 0x00, 0x02, 0x0B, 0x00, 0x00, 0x00, 0x01, 0x28, 0x00, 0x00,
    'x', 'y', 'z'};

std::vector<uint8_t> wire(const RtpPacket& packet) {
    std::vector<uint8_t> bytes(packet.wireSize());
    packet.serialize(bytes.data());
    return bytes;
}

} // namespace

TEST(RtpPacket, WritesTheWireForm) {
    RtpPacket* packet = RtpPacket::create(3, RtpPacket::kPackModeWire);
    ASSERT_NE(packet, nullptr);
    packet->setMarker(true);
    packet->setPayloadType(11);
    packet->setSequence(0x1234);
    packet->setTimestamp(0x01020304);
    packet->setSsrc(0xA0B0C0D0);
    packet->setMmType(11);
    packet->setMediaId(0x01280000);
    packet->payload()[0] = 'x';
    packet->payload()[1] = 'y';
    packet->payload()[2] = 'z';
    // Marker and payload type share the second byte: 0x80 | 11 is 0x8B. Sequence, timestamp, SSRC
    // and media id are written high byte first.
    EXPECT_EQ(wire(*packet), kGolden);
    packet->Release();
}

TEST(RtpPacket, ReadsTheWireFormBack) {
    RtpPacket* packet = RtpPacket::parse(kGolden.data(), kGolden.size());
    ASSERT_NE(packet, nullptr);
    EXPECT_TRUE(packet->marker());
    EXPECT_EQ(packet->payloadType(), 11);
    EXPECT_EQ(packet->sequence(), 0x1234);
    EXPECT_EQ(packet->timestamp(), 0x01020304u);
    EXPECT_EQ(packet->ssrc(), 0xA0B0C0D0u);
    EXPECT_EQ(packet->mmType(), 11);
    EXPECT_EQ(packet->mediaId(), 0x01280000u);
    EXPECT_EQ(packet->packMode(), RtpPacket::kPackModeWire);
    ASSERT_EQ(packet->payloadSize(), 3u);
    EXPECT_EQ(packet->payload()[2], 'z');
    // Writing the parsed packet out again must reproduce the input, which also covers header bytes
    // not compared one by one above.
    EXPECT_EQ(wire(*packet), kGolden);
    packet->Release();
}

TEST(RtpPacket, RefusesDatagramsOfAnotherForm) {
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    const Case cases[] = {
        {"version 1", 0, 0x50},        {"padding bit", 0, 0xB0},  {"no extension", 0, 0x80},
        {"a CSRC", 0, 0x91},           {"other profile", 12, 0x00},
        {"extension length 3", 15, 0x03},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = kGolden;
        // One byte of a valid datagram changes per row, so the refusal comes from that field
        // alone. For example, 0xB0 is 0x90 with the padding bit 0x20 set, and 0x91 is 0x90 with a
        // CSRC count of one.
        bytes[c.offset] = c.value;
        RtpPacket* packet = RtpPacket::parse(bytes.data(), bytes.size());
        EXPECT_EQ(packet, nullptr) << c.what;
        if (packet)
            packet->Release();
    }
    // The header takes 24 bytes: 12 fixed, 4 for the extension's profile and length, 8 for its two
    // words. So 23 bytes are too few, and exactly 24 make a packet with an empty payload.
    EXPECT_EQ(RtpPacket::parse(kGolden.data(), 23), nullptr);
    RtpPacket* headerOnly = RtpPacket::parse(kGolden.data(), 24);
    ASSERT_NE(headerOnly, nullptr);
    EXPECT_EQ(headerOnly->payloadSize(), 0u);
    headerOnly->Release();
}

TEST(RtpPacket, PackModesAndSizeLimits) {
    EXPECT_EQ(RtpPacket::create(10, 1), nullptr);
    EXPECT_EQ(RtpPacket::create(RtpPacket::kMaxWirePayload + 1, RtpPacket::kPackModeWire),
              nullptr);
    // 100000 bytes are more than a UDP datagram can carry, yet a container of that size is
    // accepted, and its last byte reads zero before anything is written.
    RtpPacket* container = RtpPacket::create(100000, RtpPacket::kPackModeContainer);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->packMode(), RtpPacket::kPackModeContainer);
    EXPECT_EQ(container->payload()[99999], 0);
    container->Release();
    RtpPacket* typed = RtpPacket::create(0, RtpPacket::kPackModeWire);
    ASSERT_NE(typed, nullptr);
    typed->setPayloadType(0xFF);  // seven bits only
    EXPECT_EQ(typed->payloadType(), 0x7F);
    typed->Release();
}
