/*
 * Turns an API request into its wire form and back, with one validity check guarding both
 * directions. The stored lengths are part of the request and do not follow the texts by
 * themselves: after changing a text, call updateLengths before encode, or the request counts as
 * invalid.
 */
#include "transport/HttpApiRequest.h"

#include "transport/HttpApiWire.h"
#include "transport/WrappingIdCounter.h"

#include <cstring>

namespace orvo {

namespace {

WrappingIdCounter<uint64_t> gRequestIds;

uint16_t describedLength(const std::string& text) {
    // A length that cannot be described stays unequal to the text, which keeps it invalid.
    return text.size() > HttpApiWire::kMaxTextLength ? 0 : static_cast<uint16_t>(text.size());
}

} // namespace

uint64_t nextRequestId() {
    return gRequestIds.next();
}

HttpApiRequest::HttpApiRequest() {
    std::memcpy(magic, HttpApiWire::kMagic, HttpApiWire::kMagicSize);
    // Describes the default texts, so a new request starts with lengths 4 for "HTTP" and 4 for
    // "POST".
    updateLengths();
}

const std::string* HttpApiRequest::text(size_t index) const {
    // This order is the wire order and must match the list in decode.
    const std::string* texts[kTextCount] = {&protocol, &method, &host, &path, &text4, &text5, &query};
    return texts[index];
}

void HttpApiRequest::updateLengths() {
    lengths.fill(0);
    for (size_t i = 0; i < kTextCount; ++i)
        lengths[i] = describedLength(*text(i));
}

bool HttpApiRequest::isValid() const {
    if (!HttpApiWire::isMagic(magic) || flag == 0)
        return false;
    // The first four texts, protocol to path, must not be empty; the last three may be.
    for (size_t i = 0; i < 4; ++i)
        if (lengths[i] == 0)
            return false;
    // Catches stale lengths: a 9-byte host set without updateLengths still has length 0 and fails.
    for (size_t i = 0; i < kTextCount; ++i)
        if (lengths[i] != text(i)->size())
            return false;
    // Bytes described by the unused lengths would be dropped by a decode and missing from the
    // encode that follows it.
    for (size_t i = kTextCount; i < kLengthCount; ++i)
        if (lengths[i] != 0)
            return false;
    return (protocol == "HTTP" || protocol == "HTTPS") && (method == "POST" || method == "GET");
}

std::vector<uint8_t> HttpApiRequest::encode() const {
    std::vector<uint8_t> out;
    if (!isValid())
        return out;
    size_t textBytes = 0;
    for (uint16_t length : lengths)
        textBytes += length;
    // The header is 7 bytes of magic, 1 of flag, two 8-byte numbers and 20 lengths of 2 bytes: 64
    // in all.
    out.reserve(kHeaderSize + textBytes);
    out.insert(out.end(), magic, magic + HttpApiWire::kMagicSize);
    out.push_back(flag);
    HttpApiWire::putU64(out, requestId);
    HttpApiWire::putU64(out, createdTick);
    for (uint16_t length : lengths)
        HttpApiWire::putU16(out, length);
    for (size_t i = 0; i < kTextCount; ++i)
        out.insert(out.end(), text(i)->begin(), text(i)->end());
    return out;
}

bool HttpApiRequest::decode(const uint8_t* bytes, size_t size, HttpApiRequest& request) {
    // Reset first, so a failed decode leaves a default request, never a half-filled one.
    request = HttpApiRequest();
    if (bytes == nullptr || size < kHeaderSize)
        return false;
    HttpApiRequest parsed;
    std::memcpy(parsed.magic, bytes, HttpApiWire::kMagicSize);
    parsed.flag = bytes[7];
    parsed.requestId = HttpApiWire::getU64(bytes + 8);
    parsed.createdTick = HttpApiWire::getU64(bytes + 16);
    std::string* texts[kTextCount] = {&parsed.protocol, &parsed.method, &parsed.host, &parsed.path,
                                      &parsed.text4,    &parsed.text5,  &parsed.query};
    // The lengths start at byte 24, after the two numbers, and end at 64, where the texts begin.
    if (!HttpApiWire::getTexts(bytes, size, kHeaderSize, 24, parsed.lengths.data(), kLengthCount,
                               texts, kTextCount) ||
        !parsed.isValid())
        return false;
    request = parsed;
    return true;
}

} // namespace orvo
