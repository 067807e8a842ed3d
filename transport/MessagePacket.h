#pragma once

#include "common/RefCountedBase.h"
#include "transport/MessagePacketHeader.h"
#include "transport/SharedText.h"

#include <cstddef>
#include <cstdint>

namespace orvo {

class RtpPacket;

// One kit RTP packet whose payload is the 20-byte message header and a body:
//   0-3 sequence bits 47..16, 4-5 bits 15..0, 6-9 ackBase bits 47..16, 10-11 bits 15..0,
//   12-19 ackFlags (flag i is bit 63 - i), 20- body
// The kit's media-id word carries the flag word (bits 27..25 reserved, 24 loss present,
// 23..16 loss percent), its media type is always 11.
// Thread contract: not locked; one owner at a time changes a packet.
class MessagePacket : public RefCountedBase {
public:
    static constexpr uint8_t kTypeSignal = 1;
    static constexpr uint8_t kTypeAck = 2;
    static constexpr uint8_t kTypeGapReport = 4;
    static constexpr uint8_t kTypeProbe = 5;
    static constexpr uint8_t kTypeProbeEcho = 6;
    static constexpr uint8_t kTypeApi = 11;
    static constexpr uint8_t kTypeData = 21;
    static constexpr uint8_t kTypeBye = 127;
    static constexpr size_t kHeaderSize = 20;
    static constexpr uint8_t kMediaType = 11;

    // Types 1, 2, 4, 5, 6, 11, 21 and 123 to 127.
    static bool isValidType(uint8_t type);
    // Types 1, 11 and 21: the packets that carry a message and take a sequence of their own.
    static bool isDataType(uint8_t type);
    // A packet with a zero header and a copy of `size` bytes of `body`; null for an invalid
    // type, no body, size 0 or a failed allocation. One reference for the caller.
    static MessagePacket* create(uint8_t type, const void* body, size_t size, int packMode);
    // The same with a zeroed body of `bodySize` bytes for the caller to fill.
    static MessagePacket* createEmpty(uint8_t type, size_t bodySize, int packMode);
    // A wire packet whose body is `size` bytes of `text` from `offset`, held and not copied:
    // its kit packet carries the header only and the body follows it in the datagram
    // (sharedBody), so the fragments of one message to many peers share one copy of it. Null
    // for an invalid type, size 0, a range outside the text or a failed allocation.
    static MessagePacket* createShared(uint8_t type, SharedText text, size_t offset, size_t size);
    // A wire packet with a one-byte zero body: probes, echoes, acknowledgements, byes.
    static MessagePacket* createControl(uint8_t type);
    // Wraps a received kit packet, taking a reference on it; null when it is null, its payload
    // is shorter than 21 bytes or its payload type is not a valid message type.
    static MessagePacket* wrap(RtpPacket* kitPacket);

    uint8_t type() const;
    bool marker() const;
    // The writable body; null for a packet over a shared text, which is never written.
    uint8_t* body();
    const uint8_t* body() const;
    size_t bodySize() const;
    // The header and the body: what the datagram carries after the kit's header.
    size_t payloadSize() const;
    // The kit packet, for the RTP sequence number and sending; owned by this packet.
    RtpPacket* kitPacket() const { return kit_; }
    // The body that follows the kit packet's bytes in the datagram; null (size 0) when the
    // body lies in the kit packet.
    const uint8_t* sharedBody() const { return shared_ ? body() : nullptr; }
    size_t sharedBodySize() const { return shared_ ? sharedSize_ : 0; }

    // Writes marker, type, stamp, the 20 header bytes and a fresh flag word; false (nothing
    // written) for an invalid type.
    bool setHeader(const MessagePacketHeader& header);
    // Reads the header back; the loss percent only when bit 24 is set, clamped to 100.
    void getHeader(MessagePacketHeader* header) const;
    // Reads the header of a received kit packet without wrapping it; false (header untouched)
    // when wrap would refuse the packet.
    static bool readHeader(const RtpPacket& kitPacket, MessagePacketHeader* header);
    // The 64-bit send stamp: bits 63..32 in the RTP timestamp, 31..0 in the SSRC.
    void setSendStamp(uint64_t stamp);
    uint64_t sendStamp() const;
    // Replaces the loss percent with trunc(fraction x 100) and sets bit 24; a fraction outside
    // 0..1 changes nothing.
    void setLossRate(double fraction);

    // Counts one more acknowledgement that pointed at this packet while it was unacknowledged;
    // gives how many have so far.
    uint64_t addGapHit() { return ++gapHits_; }

private:
    explicit MessagePacket(RtpPacket* kit) : kit_(kit) {}
    ~MessagePacket() override;

    RtpPacket* const kit_;
    uint64_t gapHits_ = 0;
    // A packet over a shared text: the text, and where in it the body lies.
    SharedText shared_;
    size_t sharedOffset_ = 0;
    size_t sharedSize_ = 0;
};

} // namespace orvo
