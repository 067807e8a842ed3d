#include "tests/support/ScriptedNameResolver.h"

#include "platform/netkit/Ipv4Address.h"

namespace orvo {

void ScriptedNameResolver::set(const std::string& host, const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    table_[host] = address;
}

int ScriptedNameResolver::lookups(const std::string& host) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = lookups_.find(host);
    return found == lookups_.end() ? 0 : found->second;
}

bool ScriptedNameResolver::lookup(const std::string& host, uint32_t* address) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++lookups_[host];
    auto found = table_.find(host);
    return found != table_.end() && Ipv4Address::parse(found->second, address);
}

} // namespace orvo
