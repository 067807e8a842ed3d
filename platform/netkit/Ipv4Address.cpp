/*
 * Converts between dotted text and host-order numbers; parse() leaves the output untouched when it
 * fails.
 */
#include "platform/netkit/Ipv4Address.h"

#include <arpa/inet.h>

#include <cstdio>

namespace orvo {

bool Ipv4Address::parse(const std::string& text, uint32_t* address) {
    in_addr parsed{};
    // inet_pton takes only the strict dotted-decimal form.
    if (!address || inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    *address = ntohl(parsed.s_addr);
    return true;
}

std::string Ipv4Address::toText(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    return text;
}

} // namespace orvo
