#pragma once

#include "transport/MessagePacketHeader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// One message-layer datagram as a raw far end builds and reads it.
struct MessageDatagram {
    uint16_t rtpSequence = 0;
    MessagePacketHeader header;  // type 0 when the bytes were no message packet
    std::string body;

    // The wire bytes of a packet with `header` and `body`.
    static std::vector<uint8_t> encode(const MessagePacketHeader& header, const std::string& body,
                                       uint16_t rtpSequence);
    // Reads wire bytes; a datagram of type 0 when they do not hold a message packet.
    static MessageDatagram decode(const std::vector<uint8_t>& bytes);
    bool isData() const;
};

} // namespace orvo
