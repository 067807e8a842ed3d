#pragma once

#include "common/RefCountedBase.h"

#include <cstddef>
#include <cstdint>

namespace orvo {

// One kit RTP packet: the RTP fixed header fields, the kit extension (media type and the
// 32-bit media-id word) and the payload. Wire form, big-endian:
//   0-11  RFC 3550 header: version 2, no padding, extension bit, no CSRC, marker,
//         7-bit payload type, sequence, timestamp, SSRC
//   12-15 extension header: profile 0x4F4B, length 2 (32-bit words)
//   16    media type; 17-19 zero
//   20-23 media-id word
//   24-   payload
// Pack mode 0 packets go on the wire; pack mode 4 packets only carry bytes inside the process.
// Thread contract: not locked; one owner at a time changes a packet.
class RtpPacket : public RefCountedBase {
public:
    static constexpr int kPackModeWire = 0;
    static constexpr int kPackModeContainer = 4;
    static constexpr size_t kHeaderSize = 24;
    static constexpr uint16_t kExtensionProfile = 0x4F4B;
    // The largest UDP datagram of IPv4 less the header.
    static constexpr size_t kMaxWirePayload = 65507 - kHeaderSize;
    static constexpr size_t kMaxContainerPayload = 64u * 1024 * 1024;

    // A packet with a zeroed payload of `payloadSize` bytes; null for another pack mode, a
    // payload above the mode's maximum or a failed allocation. One reference for the caller.
    static RtpPacket* create(size_t payloadSize, int packMode);
    // A pack-mode-0 packet read from a datagram; null unless it has the wire form above.
    static RtpPacket* parse(const uint8_t* data, size_t size);

    // Bytes of the wire form.
    size_t wireSize() const { return kHeaderSize + payloadSize_; }
    // Writes the wire form into `out` (at least wireSize() bytes).
    void serialize(uint8_t* out) const;
    // Writes the kHeaderSize bytes before the payload into `out`; the payload follows as it is.
    void serializeHeader(uint8_t* out) const;

    int packMode() const { return packMode_; }
    uint8_t* payload() { return payload_; }
    const uint8_t* payload() const { return payload_; }
    size_t payloadSize() const { return payloadSize_; }

    bool marker() const { return marker_; }
    void setMarker(bool marker) { marker_ = marker; }
    // The 7-bit payload type; higher bits are dropped.
    uint8_t payloadType() const { return payloadType_; }
    void setPayloadType(uint8_t type) { payloadType_ = type & 0x7F; }
    uint16_t sequence() const { return sequence_; }
    void setSequence(uint16_t sequence) { sequence_ = sequence; }
    uint32_t timestamp() const { return timestamp_; }
    void setTimestamp(uint32_t timestamp) { timestamp_ = timestamp; }
    uint32_t ssrc() const { return ssrc_; }
    void setSsrc(uint32_t ssrc) { ssrc_ = ssrc; }
    uint8_t mmType() const { return mmType_; }
    void setMmType(uint8_t type) { mmType_ = type; }
    uint32_t mediaId() const { return mediaId_; }
    void setMediaId(uint32_t id) { mediaId_ = id; }

    // The packet and its payload are one allocation (a packet per datagram, both ways).
    static void operator delete(void* block) { ::operator delete(block); }

private:
    RtpPacket(size_t size, int packMode);
    // The block of a packet whose payload the caller fills; null as for create.
    static RtpPacket* allocate(size_t payloadSize, int packMode);
    ~RtpPacket() override = default;

    uint8_t* const payload_;  // right behind the object, in its block
    size_t payloadSize_;
    int packMode_;
    bool marker_ = false;
    uint8_t payloadType_ = 0;
    uint16_t sequence_ = 0;
    uint32_t timestamp_ = 0;
    uint32_t ssrc_ = 0;
    uint8_t mmType_ = 0;
    uint32_t mediaId_ = 0;
};

} // namespace orvo
