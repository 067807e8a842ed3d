#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// Big-endian fields and the "*UHTTP" magic shared by the API request and response records.
// Thread: any; every function reads or writes only what it is given.
class HttpApiWire {
public:
    static constexpr char kMagic[7] = {'*', 'U', 'H', 'T', 'T', 'P', '\0'};
    static constexpr size_t kMagicSize = sizeof(kMagic);
    static constexpr uint16_t kMaxTextLength = 0xFFFF;

    static bool isMagic(const char* magic);
    static void putU16(std::vector<uint8_t>& out, uint16_t value);
    static void putU64(std::vector<uint8_t>& out, uint64_t value);
    static uint16_t getU16(const uint8_t* bytes);
    static uint64_t getU64(const uint8_t* bytes);
    // The length-prefixed texts of a record of size bytes: lengthCount lengths at lengthsAt,
    // then, from headerSize on, the texts back to back, each as long as its length (lengths
    // past textCount describe bytes after the texts, which are not kept). False, with only the
    // lengths read, unless the header and the bytes the lengths describe make exactly size.
    static bool getTexts(const uint8_t* bytes, size_t size, size_t headerSize, size_t lengthsAt,
                         uint16_t* lengths, size_t lengthCount, std::string* const* texts,
                         size_t textCount);
};

} // namespace orvo
