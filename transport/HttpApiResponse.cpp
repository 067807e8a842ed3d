/*
 * Turns an API answer into its wire bytes and back. decode() builds a scratch record, lets
 * HttpApiWire check the lengths and cut out the texts, and hands the record over only if isValid()
 * accepts it. encode() goes the other way and takes the first four lengths from the texts
 * themselves. Both rely on text() or an equal table for the wire order status, reason, text2,
 * body, so a change to that order must be made in both places.
 */
#include "transport/HttpApiResponse.h"

#include "transport/HttpApiWire.h"

#include <cstring>

namespace orvo {

HttpApiResponse::HttpApiResponse() {
    std::memcpy(magic, HttpApiWire::kMagic, HttpApiWire::kMagicSize);
}

// The length fields stay 0 here, so isValid() is false for such a record although its texts are
// filled.
HttpApiResponse HttpApiResponse::synthetic(uint64_t requestId, uint64_t requestCreatedTick,
                                           uint64_t receivedTick, const std::string& status,
                                           const std::string& reason) {
    HttpApiResponse response;
    response.requestId = requestId;
    response.requestCreatedTick = requestCreatedTick;
    response.receivedTick = receivedTick;
    response.status = status;
    response.reason = reason;
    return response;
}

// The index must be below kTextCount; it is not checked.
const std::string* HttpApiResponse::text(size_t index) const {
    const std::string* texts[kTextCount] = {&status, &reason, &text2, &body};
    return texts[index];
}

bool HttpApiResponse::isValid() const {
    // A record without a status is invalid, which is why lengths[0] must not be 0.
    if (!HttpApiWire::isMagic(magic) || flag == 0 || lengths[0] == 0)
        return false;
    for (size_t i = 0; i < kTextCount; ++i)
        if (lengths[i] != text(i)->size())
            return false;
    return true;
}

bool HttpApiResponse::decode(const uint8_t* bytes, size_t size, HttpApiResponse& response) {
    // Reset first, so that no failure leaves an earlier answer in the caller's object.
    response = HttpApiResponse();
    // Exactly 96 bytes is refused too, since a valid record needs at least one byte of status
    // after the header.
    if (bytes == nullptr || size <= kHeaderSize)
        return false;
    HttpApiResponse parsed;
    std::memcpy(parsed.magic, bytes, HttpApiWire::kMagicSize);
    parsed.flag = bytes[7];
    parsed.requestId = HttpApiWire::getU64(bytes + 8);
    // Offsets 16..31 are the server's copies of our ticks; the receiver fills its own.
    uint64_t* values[4] = {&parsed.value3, &parsed.value4, &parsed.value5, &parsed.value6};
    for (size_t i = 0; i < 4; ++i)
        *values[i] = HttpApiWire::getU64(bytes + 32 + 8 * i);
    std::string* texts[kTextCount] = {&parsed.status, &parsed.reason, &parsed.text2, &parsed.body};
    if (!HttpApiWire::getTexts(bytes, size, kHeaderSize, 64, parsed.lengths.data(),
                               kWireLengthCount, texts, kTextCount) ||
        !parsed.isValid())
        return false;
    response = parsed;
    return true;
}

std::vector<uint8_t> HttpApiResponse::encode() const {
    std::vector<uint8_t> out;
    // A copy, because encode() is const. Entries 4..15 go out unchanged, and entries 16..19 have
    // no place on the wire.
    std::array<uint16_t, kLengthCount> wireLengths = lengths;
    for (size_t i = 0; i < kTextCount; ++i) {
        // Checked before the cast below, which would cut 65536 down to 0.
        if (text(i)->size() > HttpApiWire::kMaxTextLength)
            return out;
        wireLengths[i] = static_cast<uint16_t>(text(i)->size());
    }
    size_t textBytes = 0;
    size_t extraBytes = 0;
    for (size_t i = 0; i < kWireLengthCount; ++i)
        (i < kTextCount ? textBytes : extraBytes) += wireLengths[i];
    // The header is 7 magic bytes, 1 flag byte, 7 values of 8 bytes and 16 lengths of 2 bytes: 96
    // in all.
    out.reserve(kHeaderSize + textBytes + extraBytes);
    out.insert(out.end(), magic, magic + HttpApiWire::kMagicSize);
    out.push_back(flag);
    for (uint64_t value : {requestId, requestCreatedTick, receivedTick, value3, value4, value5, value6})
        HttpApiWire::putU64(out, value);
    for (size_t i = 0; i < kWireLengthCount; ++i)
        HttpApiWire::putU16(out, wireLengths[i]);
    for (size_t i = 0; i < kTextCount; ++i)
        out.insert(out.end(), text(i)->begin(), text(i)->end());
    // Zeros stand in for the bytes that lengths 4..15 announce, so the size still adds up for
    // getTexts(). With "200", "OK" and lengths[4] = 3 the record has 96 + 3 + 2 + 3 = 104 bytes.
    out.insert(out.end(), extraBytes, 0);
    return out;
}

} // namespace orvo
