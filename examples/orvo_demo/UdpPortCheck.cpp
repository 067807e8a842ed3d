#include "UdpPortCheck.h"

#include <cstdio>
#include <fstream>

#include <arpa/inet.h>

bool isUdpPortBound(const std::string& ipv4, int port) {
    in_addr wanted{};
    if (inet_pton(AF_INET, ipv4.c_str(), &wanted) != 1)
        return false;
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the column titles
    while (std::getline(table, line)) {
        // "sl: local_address ...": the address as the kernel's 32-bit value in hex, then the
        // port in hex.
        unsigned slot = 0;
        unsigned address = 0;
        unsigned boundPort = 0;
        if (std::sscanf(line.c_str(), " %u: %x:%x", &slot, &address, &boundPort) != 3)
            continue;
        if (static_cast<int>(boundPort) == port &&
            (address == wanted.s_addr || address == INADDR_ANY))
            return true;
    }
    return false;
}
