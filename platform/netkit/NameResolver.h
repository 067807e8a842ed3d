#pragma once

#include <cstdint>
#include <string>

namespace orvo {

// Looks up the IPv4 address of a host name; tests put a scripted resolver in its place.
// Thread contract: lookup may block and may be called from any thread.
class INameResolver {
public:
    virtual ~INameResolver() = default;
    // The first IPv4 address of `host` in host byte order; false when there is none.
    virtual bool lookup(const std::string& host, uint32_t* address) = 0;
};

// The system's resolver (getaddrinfo, IPv4 only).
class SystemNameResolver : public INameResolver {
public:
    // The process-wide instance; never destroyed.
    static SystemNameResolver* instance();
    bool lookup(const std::string& host, uint32_t* address) override;
};

} // namespace orvo
