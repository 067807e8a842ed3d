#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo {

// Big-endian fields and the "*UHTTP" magic shared by the API request and response records.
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
};

} // namespace orvo
