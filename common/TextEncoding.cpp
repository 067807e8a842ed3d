#include "common/TextEncoding.h"

#include <cstring>

namespace orvo {

std::string convertUtf8ToAnsi(const char* text) {
    return text ? std::string(text) : std::string();
}

size_t utf8PrefixLength(const char* text, size_t maxBytes) {
    if (!text)
        return 0;
    const size_t length = strnlen(text, maxBytes);
    if (length < maxBytes || text[length] == '\0')
        return length;  // nothing cut
    // Back over the continuation bytes at the cut to the byte that leads their sequence.
    size_t lead = length;
    const auto continues = [text](size_t at) {
        return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    while (lead > 0 && length - lead < 3 && continues(lead - 1))
        --lead;
    if (lead == 0)
        return length;
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    const size_t sequence = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return lead - 1 + sequence > length ? lead - 1 : length;
}

} // namespace orvo
