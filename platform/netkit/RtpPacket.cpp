/*
 * Builds packets, either blank or from a datagram, and writes them back in wire form. Both create
 * and parse go through allocate, which checks the size against the pack mode and places object and
 * payload in one block. The byte helpers work on single bytes, so neither the host's byte order
 * nor the alignment of the buffer matters.
 */
#include "platform/netkit/RtpPacket.h"

#include <cstring>
#include <new>

namespace orvo {
namespace {

constexpr uint8_t kVersionAndExtension = 0x90;  // version 2, no padding, extension, no CSRC
constexpr uint16_t kExtensionWords = 2;

void put16(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

void put32(uint8_t* out, uint32_t value) {
    put16(out, static_cast<uint16_t>(value >> 16));
    put16(out + 2, static_cast<uint16_t>(value));
}

uint16_t get16(const uint8_t* in) {
    return static_cast<uint16_t>((in[0] << 8) | in[1]);
}

uint32_t get32(const uint8_t* in) {
    // Widened before the shift, because a 16-bit value would otherwise be promoted to a signed int
    // and its top bit shifted into the sign.
    return (static_cast<uint32_t>(get16(in)) << 16) | get16(in + 2);
}

} // namespace

// The payload address is the first byte past the object, so this constructor may run only in a
// block with payloadSize_ bytes of extra room, as allocate makes it.
RtpPacket::RtpPacket(size_t size, int packMode)
    : payload_(reinterpret_cast<uint8_t*>(this + 1)), payloadSize_(size), packMode_(packMode) {}

RtpPacket* RtpPacket::allocate(size_t payloadSize, int packMode) {
    size_t limit;
    if (packMode == kPackModeWire)
        limit = kMaxWirePayload;
    else if (packMode == kPackModeContainer)
        limit = kMaxContainerPayload;
    else
        return nullptr;
    if (payloadSize > limit)
        return nullptr;
    void* block = ::operator new(sizeof(RtpPacket) + payloadSize, std::nothrow);
    return block ? new (block) RtpPacket(payloadSize, packMode) : nullptr;
}

RtpPacket* RtpPacket::create(size_t payloadSize, int packMode) {
    RtpPacket* packet = allocate(payloadSize, packMode);
    // allocate leaves the payload bytes unset; parse overwrites them all, but a caller here could
    // otherwise read or send stale memory.
    if (packet)
        std::memset(packet->payload_, 0, payloadSize);
    return packet;
}

RtpPacket* RtpPacket::parse(const uint8_t* data, size_t size) {
    // The length test comes before the subtraction, which would wrap for a datagram shorter than
    // the header. Exactly 24 bytes gives an empty payload.
    if (!data || size < kHeaderSize || size - kHeaderSize > kMaxWirePayload)
        return nullptr;
    if (data[0] != kVersionAndExtension || get16(data + 12) != kExtensionProfile ||
        get16(data + 14) != kExtensionWords)
        return nullptr;
    RtpPacket* packet = allocate(size - kHeaderSize, kPackModeWire);
    if (!packet)
        return nullptr;
    // The byte holds two fields: 0xE0 gives marker set and payload type 96.
    packet->marker_ = (data[1] & 0x80) != 0;
    packet->payloadType_ = data[1] & 0x7F;
    packet->sequence_ = get16(data + 2);
    packet->timestamp_ = get32(data + 4);
    packet->ssrc_ = get32(data + 8);
    packet->mmType_ = data[16];
    packet->mediaId_ = get32(data + 20);
    std::memcpy(packet->payload_, data + kHeaderSize, packet->payloadSize_);
    return packet;
}

void RtpPacket::serialize(uint8_t* out) const {
    serializeHeader(out);
    std::memcpy(out + kHeaderSize, payload_, payloadSize_);
}

void RtpPacket::serializeHeader(uint8_t* out) const {
    out[0] = kVersionAndExtension;
    out[1] = static_cast<uint8_t>((marker_ ? 0x80 : 0) | payloadType_);
    put16(out + 2, sequence_);
    put32(out + 4, timestamp_);
    put32(out + 8, ssrc_);
    put16(out + 12, kExtensionProfile);
    put16(out + 14, kExtensionWords);
    out[16] = mmType_;
    out[17] = out[18] = out[19] = 0;
    put32(out + 20, mediaId_);
}

} // namespace orvo
