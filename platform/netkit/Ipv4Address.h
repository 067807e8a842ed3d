#pragma once

#include <cstdint>
#include <string>

namespace orvo {

// IPv4 addresses as 32-bit numbers in host byte order (10.1.2.3 is 0x0A010203).
// Thread: any; both functions are pure.
class Ipv4Address {
public:
    // Reads a dotted address of four decimal parts 0-255; false for anything else.
    static bool parse(const std::string& text, uint32_t* address);
    // Writes the dotted text "%u.%u.%u.%u".
    static std::string toText(uint32_t address);
};

} // namespace orvo
