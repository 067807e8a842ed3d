/*
 * Converts between wire bytes and a plain header, body and sequence number by way of the library's
 * own packet classes. Both directions copy the contents out before releasing the packet, so the
 * results own their data.
 */
#include "tests/support/MessageDatagram.h"

#include "platform/netkit/RtpPacket.h"
#include "transport/MessagePacket.h"

namespace orvo {

std::vector<uint8_t> MessageDatagram::encode(const MessagePacketHeader& header,
                                             const std::string& body, uint16_t rtpSequence) {
    MessagePacket* packet =
        MessagePacket::create(header.type, body.data(), body.size(), RtpPacket::kPackModeWire);
    if (!packet)
        return {};
    packet->setHeader(header);
    packet->kitPacket()->setSequence(rtpSequence);
    // Sized only after the header and sequence are set; serialize() is given no length, so the
    // buffer must already hold wireSize() bytes.
    std::vector<uint8_t> bytes(packet->kitPacket()->wireSize());
    packet->kitPacket()->serialize(bytes.data());
    packet->Release();
    return bytes;
}

MessageDatagram MessageDatagram::decode(const std::vector<uint8_t>& bytes) {
    MessageDatagram datagram;
    RtpPacket* kit = RtpPacket::parse(bytes.data(), bytes.size());
    if (!kit)
        return datagram;
    MessagePacket* packet = MessagePacket::wrap(kit);
    // Given up whether or not wrap() succeeded; from here the kit packet is reached only through
    // the message packet.
    kit->Release();
    if (!packet)
        return datagram;
    datagram.rtpSequence = packet->kitPacket()->sequence();
    packet->getHeader(&datagram.header);
    datagram.body.assign(reinterpret_cast<const char*>(packet->body()), packet->bodySize());
    packet->Release();
    return datagram;
}

bool MessageDatagram::isData() const {
    return MessagePacket::isDataType(header.type);
}

} // namespace orvo
