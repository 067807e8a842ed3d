/*
 * Turns a host name into one IPv4 address with a blocking getaddrinfo call, through a single
 * shared resolver object.
 */
#include "platform/netkit/NameResolver.h"

#include "logger/SdkLog.h"

#include <arpa/inet.h>
#include <netdb.h>

namespace orvo {

SystemNameResolver* SystemNameResolver::instance() {
    static SystemNameResolver* const resolver = new SystemNameResolver();
    return resolver;
}

bool SystemNameResolver::lookup(const std::string& host, uint32_t* address) {
    if (host.empty() || !address)
        return false;
    addrinfo hints{};
    // Limits the answers to IPv4, which the cast to sockaddr_in below relies on; naming one socket
    // type avoids getting an address once per type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0 || !found) {
        ORVO_LOG(kLogWarning, "lookup of %s failed: %s", host.c_str(), gai_strerror(result));
        return false;
    }
    *address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

} // namespace orvo
