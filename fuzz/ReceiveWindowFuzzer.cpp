// A receive window fed a run of packets: some as raw datagrams, most made around its next
// sequence so that fragments, gaps, duplicates and old packets meet the reassembly. Whatever
// comes out is whole and never more than went in.
#include "fuzz/FuzzCheck.h"
#include "platform/netkit/RtpPacket.h"
#include "transport/MessagePacket.h"
#include "transport/ReceiveWindow.h"

#include <algorithm>
#include <cstring>

using namespace orvo;

namespace {

constexpr uint8_t kTypes[] = {MessagePacket::kTypeSignal, MessagePacket::kTypeApi,
                              MessagePacket::kTypeData,   MessagePacket::kTypeAck,
                              MessagePacket::kTypeProbe,  MessagePacket::kTypeBye};

// Reads one byte of the input, 0 past its end.
uint8_t take(const uint8_t*& data, const uint8_t* end) {
    return data < end ? *data++ : 0;
}

MessagePacket* nextPacket(const uint8_t*& data, const uint8_t* end, int64_t next) {
    const uint8_t kind = take(data, end);
    if (kind & 0x80) {
        // A datagram as it came off the wire.
        const size_t length = std::min<size_t>(take(data, end), static_cast<size_t>(end - data));
        RtpPacket* kit = RtpPacket::parse(data, length);
        data += length;
        MessagePacket* message = kit ? MessagePacket::wrap(kit) : nullptr;
        if (kit)
            kit->Release();
        return message;
    }
    MessagePacketHeader header;
    header.type = kTypes[(kind >> 1) % sizeof(kTypes)];
    header.marker = kind & 1;
    const int64_t offset = static_cast<int64_t>(take(data, end)) - 16;
    header.sequence = static_cast<uint64_t>(std::max<int64_t>(0, next + offset));
    const size_t bodySize = 1 + take(data, end);
    MessagePacket* packet =
        MessagePacket::createEmpty(header.type, bodySize, RtpPacket::kPackModeWire);
    if (!packet)
        return nullptr;
    std::memset(packet->body(), static_cast<int>(header.sequence), bodySize);
    packet->setHeader(header);
    return packet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    ReceiveWindow window;
    size_t acceptedBytes = 0;
    size_t deliveredBytes = 0;
    while (data < end) {
        MessagePacket* packet = nextPacket(data, end, window.next());
        if (!packet)
            continue;
        const int64_t nextBefore = window.next();
        if (window.accept(packet))
            acceptedBytes += packet->bodySize();
        packet->Release();
        FUZZ_CHECK(window.next() >= nextBefore);
        while (MessagePacket* message = window.takeMessage()) {
            FUZZ_CHECK(message->bodySize() > 0);
            deliveredBytes += message->bodySize();
            message->Release();
        }
        FUZZ_CHECK(deliveredBytes <= acceptedBytes);
        FUZZ_CHECK(window.heldCount() <= ReceiveWindow::kMaxPackets);
        MessagePacketHeader ack;
        window.fillAck(&ack);
        FUZZ_CHECK(static_cast<int64_t>(ack.ackBase) == window.next());
        window.fillAckFrom(window.next() - (data < end ? *data % 80 : 0), &ack);
    }
    return 0;
}
