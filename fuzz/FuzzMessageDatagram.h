#pragma once

#include "platform/netkit/RtpPacket.h"
#include "transport/MessagePacket.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo {

// The message types a far end may send, for a fuzzer to pick from.
constexpr uint8_t kFuzzMessageTypes[] = {
    MessagePacket::kTypeSignal,    MessagePacket::kTypeApi,   MessagePacket::kTypeData,
    MessagePacket::kTypeAck,       MessagePacket::kTypeGapReport, MessagePacket::kTypeProbe,
    MessagePacket::kTypeProbeEcho, MessagePacket::kTypeBye};

// A message packet in wire form; with `acked` it acknowledges its own sequence (more than a
// session ever sent, unless 0), else nothing.
inline std::vector<uint8_t> fuzzMessageDatagram(uint8_t type, bool marker, uint64_t sequence,
                                                bool acked, const uint8_t* body, size_t size) {
    MessagePacket* packet = MessagePacket::create(type, size ? body : nullptr, size,
                                                  RtpPacket::kPackModeWire);
    if (!packet)
        packet = MessagePacket::createControl(type);
    if (!packet)
        return {};
    MessagePacketHeader header;
    header.type = type;
    header.marker = marker;
    header.sequence = sequence;
    if (acked) {
        header.ackBase = sequence;
        header.ackFlags[sequence % 64] = true;
    }
    packet->setHeader(header);
    std::vector<uint8_t> wire(packet->kitPacket()->wireSize());
    packet->kitPacket()->serialize(wire.data());
    packet->Release();
    return wire;
}

} // namespace orvo
