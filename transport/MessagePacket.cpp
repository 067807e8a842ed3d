/*
 * Packs signalling messages into RTP packets and reads them back. The message header is spread
 * over two places: marker, type, send stamp and loss report travel in fields of the RTP packet
 * itself, while sequence, acknowledgement base and 64 flags fill the first 20 payload bytes, with
 * the body behind the header. A packet either owns its body inside the RTP payload or points into
 * a shared text, and the body accessors hide which. setHeader rewrites the stamp and loss fields
 * too, so setSendStamp and setLossRate have to come after it.
 */
#include "transport/MessagePacket.h"

#include "platform/netkit/RtpPacket.h"

#include <cstring>
#include <new>

namespace orvo {
namespace {

// Sequence numbers travel in six bytes, so a value of 2^48 + 5 goes out as 5.
constexpr uint64_t kSequenceMask = (1ull << 48) - 1;
constexpr uint32_t kLossPresentBit = 1u << 24;
constexpr uint32_t kLossPercentMask = 0xFFu << 16;

// Big-endian: the shifts run from 40 down to 0, so 0x010203040506 is written as 01 02 03 04 05 06.
void put48(uint8_t* out, uint64_t value) {
    for (int i = 0; i < 6; ++i)
        out[i] = static_cast<uint8_t>(value >> (40 - 8 * i));
}

uint64_t get48(const uint8_t* in) {
    uint64_t value = 0;
    for (int i = 0; i < 6; ++i)
        value = (value << 8) | in[i];
    return value;
}

// The eight flags from 8g on as one wire byte, flag 8g in its highest bit, and back: bools are
// single bytes of 0 or 1, so eight of them are one 64-bit word, gathered or spread by one
// multiplication instead of a loop of 64 stores (every packet both ways reads or writes them).
static_assert(sizeof(bool) == 1 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "flag bytes are handled as the bytes of one little-endian word");

uint8_t packFlagByte(const bool* flags) {
    uint64_t word;
    std::memcpy(&word, flags, sizeof word);
    // The factor has bits 0, 9, 18 and so on to 63, which moves flag i to bit 63 - i; the partial
    // products land on distinct bits, so no carry disturbs the top byte. Flags 0 and 7 alone give
    // 0x81. A bool byte other than 0 or 1 would break this.
    return static_cast<uint8_t>((word * 0x8040201008040201ull) >> 56);
}

void unpackFlagByte(uint8_t byte, bool* flags) {
    // Copies the byte into all eight lanes and keeps one bit in each: bit 7 in the lowest lane,
    // which is the first flag, down to bit 0 in the highest.
    const uint64_t bits = (byte * 0x0101010101010101ull) & 0x0102040810204080ull;
    // Adding 0x7F sets a lane's top bit exactly when the lane is not zero, and cannot carry into
    // the next one, since 0x80 + 0x7F is 0xFF. The shift then leaves a 0 or 1 in each lane, the
    // only values a bool may hold.
    const uint64_t word = ((bits + 0x7F7F7F7F7F7F7F7Full) >> 7) & 0x0101010101010101ull;
    std::memcpy(flags, &word, sizeof word);
}

// The header and at least one body byte, of a valid type.
bool isMessagePacket(const RtpPacket& kit) {
    return kit.payloadSize() > MessagePacket::kHeaderSize &&
           MessagePacket::isValidType(kit.payloadType());
}

// Callers check the packet with isMessagePacket first, except for getHeader, which reads a packet
// this class built or accepted.
void unpackHeader(const RtpPacket& kit, MessagePacketHeader* header) {
    *header = MessagePacketHeader();
    header->marker = kit.marker();
    header->type = kit.payloadType();
    header->stampHigh = kit.timestamp();
    header->stampLow = kit.ssrc();
    const uint8_t* in = kit.payload();
    header->sequence = get48(in);
    header->ackBase = get48(in + 6);
    for (int i = 0; i < 8; ++i)
        unpackFlagByte(in[12 + i], &header->ackFlags[8 * i]);
    const uint32_t word = kit.mediaId();
    header->reserved1 = (word >> 27) & 1;
    header->reserved2 = (word >> 26) & 1;
    header->reserved3 = (word >> 25) & 1;
    header->lossPresent = (word & kLossPresentBit) != 0;
    // Without the present bit the percentage keeps its default from the reset above; a received
    // value over 100 is cut to 100.
    if (header->lossPresent) {
        const uint32_t percent = (word & kLossPercentMask) >> 16;
        header->lossPercent = static_cast<uint8_t>(percent > 100 ? 100 : percent);
    }
}

} // namespace

bool MessagePacket::isValidType(uint8_t type) {
    switch (type) {
    case kTypeSignal:
    case kTypeAck:
    case kTypeGapReport:
    case kTypeProbe:
    case kTypeProbeEcho:
    case kTypeApi:
    case kTypeData:
        return true;
    default:
        return type >= 123 && type <= kTypeBye;
    }
}

MessagePacket::~MessagePacket() {
    // Gives back the one reference the packet holds: the one from RtpPacket::create, or the one
    // wrap added.
    kit_->Release();
}

MessagePacket* MessagePacket::createEmpty(uint8_t type, size_t bodySize, int packMode) {
    // An empty body is refused because isMessagePacket rejects a payload that ends with the
    // header.
    if (!isValidType(type) || bodySize == 0)
        return nullptr;
    RtpPacket* kit = RtpPacket::create(bodySize + kHeaderSize, packMode);
    if (!kit)
        return nullptr;
    kit->setPayloadType(type);
    kit->setMmType(kMediaType);
    MessagePacket* packet = new (std::nothrow) MessagePacket(kit);
    if (!packet)
        kit->Release();
    return packet;
}

bool MessagePacket::isDataType(uint8_t type) {
    return type == kTypeSignal || type == kTypeApi || type == kTypeData;
}

MessagePacket* MessagePacket::create(uint8_t type, const void* body, size_t size, int packMode) {
    if (!body)
        return nullptr;
    // createEmpty refuses size 0 and a bad type, and its packets have no shared text, so body() is
    // not null for the copy.
    MessagePacket* packet = createEmpty(type, size, packMode);
    if (packet)
        std::memcpy(packet->body(), body, size);
    return packet;
}

MessagePacket* MessagePacket::createShared(uint8_t type, SharedText text,
                                           size_t offset, size_t size) {
    // The offset is tested first so that the subtraction cannot wrap. In a text of 10 bytes,
    // offset 8 leaves 2, so a size of 3 is refused.
    if (!isValidType(type) || !text || size == 0 || offset > text->size() ||
        size > text->size() - offset)
        return nullptr;
    // The kit packet holds the header; the body stays where it lies in the text.
    RtpPacket* kit = RtpPacket::create(kHeaderSize, RtpPacket::kPackModeWire);
    if (!kit)
        return nullptr;
    kit->setPayloadType(type);
    kit->setMmType(kMediaType);
    MessagePacket* packet = new (std::nothrow) MessagePacket(kit);
    if (!packet) {
        kit->Release();
        return nullptr;
    }
    // From here on the body accessors read the text; the kit's own payload ends after the header,
    // so its size says nothing about the body.
    packet->shared_ = std::move(text);
    packet->sharedOffset_ = offset;
    packet->sharedSize_ = size;
    return packet;
}

MessagePacket* MessagePacket::createControl(uint8_t type) {
    // The single body byte is there only to meet the minimum body size.
    return createEmpty(type, 1, RtpPacket::kPackModeWire);
}

MessagePacket* MessagePacket::wrap(RtpPacket* kitPacket) {
    if (!kitPacket || !isMessagePacket(*kitPacket))
        return nullptr;
    MessagePacket* packet = new (std::nothrow) MessagePacket(kitPacket);
    // The reference is added only once the wrapper exists, so a failed wrap leaves the caller's
    // count unchanged.
    if (packet)
        kitPacket->AddRef();
    return packet;
}

uint8_t MessagePacket::type() const {
    return kit_->payloadType();
}

bool MessagePacket::marker() const {
    return kit_->marker();
}

uint8_t* MessagePacket::body() {
    // A shared body is read-only, so callers that write must expect null here.
    return shared_ ? nullptr : kit_->payload() + kHeaderSize;
}

const uint8_t* MessagePacket::body() const {
    if (shared_)
        return reinterpret_cast<const uint8_t*>(shared_->data()) + sharedOffset_;
    return kit_->payload() + kHeaderSize;
}

size_t MessagePacket::bodySize() const {
    return shared_ ? sharedSize_ : kit_->payloadSize() - kHeaderSize;
}

size_t MessagePacket::payloadSize() const {
    return kHeaderSize + bodySize();
}

bool MessagePacket::setHeader(const MessagePacketHeader& header) {
    // Checked before the first write, so a refused header leaves the packet as it was.
    if (!isValidType(header.type))
        return false;
    kit_->setMarker(header.marker);
    kit_->setPayloadType(header.type);
    kit_->setTimestamp(header.stampHigh);
    kit_->setSsrc(header.stampLow);
    uint8_t* out = kit_->payload();
    put48(out, header.sequence & kSequenceMask);
    put48(out + 6, header.ackBase & kSequenceMask);
    for (int i = 0; i < 8; ++i)
        out[12 + i] = packFlagByte(&header.ackFlags[8 * i]);
    uint32_t word = (header.reserved1 ? 1u << 27 : 0) | (header.reserved2 ? 1u << 26 : 0) |
                    (header.reserved3 ? 1u << 25 : 0);
    // The percentage is a single byte in bits 16 to 23 and cannot spill into the present bit, 24.
    if (header.lossPresent)
        word |= kLossPresentBit | (static_cast<uint32_t>(header.lossPercent) << 16);
    kit_->setMediaId(word);
    return true;
}

void MessagePacket::getHeader(MessagePacketHeader* header) const {
    unpackHeader(*kit_, header);
}

bool MessagePacket::readHeader(const RtpPacket& kitPacket, MessagePacketHeader* header) {
    if (!isMessagePacket(kitPacket))
        return false;
    unpackHeader(kitPacket, header);
    return true;
}

void MessagePacket::setSendStamp(uint64_t stamp) {
    kit_->setTimestamp(static_cast<uint32_t>(stamp >> 32));
    kit_->setSsrc(static_cast<uint32_t>(stamp));
}

uint64_t MessagePacket::sendStamp() const {
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return (static_cast<uint64_t>(kit_->timestamp()) << 32) | kit_->ssrc();
}

void MessagePacket::setLossRate(double fraction) {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(fraction >= 0.0 && fraction <= 1.0))
        return;
    const uint32_t percent = static_cast<uint32_t>(fraction * 100.0);
    // Replaces only the loss bits and keeps the reserved flags. The percentage is rounded down:
    // 0.125 becomes 12, which turns a zero word into 0x010C0000.
    kit_->setMediaId((kit_->mediaId() & ~kLossPercentMask) | kLossPresentBit | (percent << 16));
}

} // namespace orvo
