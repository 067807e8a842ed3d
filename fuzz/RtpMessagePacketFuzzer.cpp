// A datagram through the kit packet parser and the message wrapper, as a session receives it:
// what parses writes back to a wire form that parses to the same fields.
#include "fuzz/FuzzCheck.h"
#include "platform/netkit/RtpPacket.h"
#include "transport/MessagePacket.h"

#include <cstring>
#include <vector>

using namespace orvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RtpPacket* kit = RtpPacket::parse(data, size);
    if (!kit)
        return 0;
    FUZZ_CHECK(kit->wireSize() == size);
    std::vector<uint8_t> wire(kit->wireSize());
    kit->serialize(wire.data());
    RtpPacket* again = RtpPacket::parse(wire.data(), wire.size());
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->marker() == kit->marker() && again->payloadType() == kit->payloadType() &&
               again->sequence() == kit->sequence() && again->timestamp() == kit->timestamp() &&
               again->ssrc() == kit->ssrc() && again->mmType() == kit->mmType() &&
               again->mediaId() == kit->mediaId() && again->payloadSize() == kit->payloadSize() &&
               std::memcmp(again->payload(), kit->payload(), kit->payloadSize()) == 0);
    again->Release();

    if (MessagePacket* message = MessagePacket::wrap(kit)) {
        MessagePacketHeader header;
        message->getHeader(&header);
        FUZZ_CHECK(MessagePacket::isValidType(header.type));
        FUZZ_CHECK(header.lossPercent <= 100);
        FUZZ_CHECK(message->bodySize() + MessagePacket::kHeaderSize == kit->payloadSize());
        (void)message->sendStamp();
        message->Release();
    }
    kit->Release();
    return 0;
}
