#pragma once

#include <array>
#include <cstdint>

namespace orvo {

// Everything the message layer puts into a packet besides the body, unpacked.
// Thread: a value, used by one thread at a time.
struct MessagePacketHeader {
    bool marker = false;       // last packet of a message
    uint8_t type = 0;          // message type (the RTP payload type)
    uint32_t stampLow = 0;     // RTP SSRC: bits 31..0 of the send stamp
    uint32_t stampHigh = 0;    // RTP timestamp: bits 63..32 of the send stamp
    uint64_t sequence = 0;     // 48 bits on the wire
    uint64_t ackBase = 0;      // 48 bits on the wire
    std::array<bool, 64> ackFlags{};  // flag i: sequence ackBase + i has been received
    bool reserved1 = false;    // flag-word bit 27, always sent as 0
    bool reserved2 = false;    // bit 26
    bool reserved3 = false;    // bit 25
    bool lossPresent = false;  // bit 24
    uint8_t lossPercent = 0;   // bits 23..16, 0 to 100

    uint64_t stamp() const { return (static_cast<uint64_t>(stampHigh) << 32) | stampLow; }
    void setStamp(uint64_t stamp) {
        stampHigh = static_cast<uint32_t>(stamp >> 32);
        stampLow = static_cast<uint32_t>(stamp);
    }
};

} // namespace orvo
