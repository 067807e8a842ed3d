/*
 * Writes and reads the big-endian numbers of the API records and splits their tail into texts. The
 * number readers check no bounds, so callers must make sure the bytes are there.
 */
#include "transport/HttpApiWire.h"

#include <cstring>

namespace orvo {

bool HttpApiWire::isMagic(const char* magic) {
    return std::memcmp(magic, kMagic, kMagicSize) == 0;
}

void HttpApiWire::putU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void HttpApiWire::putU64(std::vector<uint8_t>& out, uint64_t value) {
    // Starts with the top byte, so the bytes come out in network order on any host.
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

uint16_t HttpApiWire::getU16(const uint8_t* bytes) {
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

uint64_t HttpApiWire::getU64(const uint8_t* bytes) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The length table must lie within the size given, and textCount must not exceed lengthCount.
bool HttpApiWire::getTexts(const uint8_t* bytes, size_t size, size_t headerSize,
                           size_t lengthsAt, uint16_t* lengths, size_t lengthCount,
                           std::string* const* texts, size_t textCount) {
    size_t total = headerSize;
    for (size_t i = 0; i < lengthCount; ++i) {
        lengths[i] = getU16(bytes + lengthsAt + 2 * i);
        total += lengths[i];
    }
    // Settled before any text is read, so the cursor below cannot run past the end. A 96-byte
    // header with lengths 3 and 2 needs exactly 101 bytes.
    if (total != size)
        return false;
    const uint8_t* cursor = bytes + headerSize;
    for (size_t i = 0; i < textCount; ++i) {
        texts[i]->assign(reinterpret_cast<const char*>(cursor), lengths[i]);
        cursor += lengths[i];
    }
    return true;
}

} // namespace orvo
