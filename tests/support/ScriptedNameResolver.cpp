/*
 * Answers lookups from a table of names and addresses and counts them per name, all under one
 * mutex.
 */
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

void ScriptedNameResolver::setBeforeAnswer(std::function<void(const std::string& host)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    beforeAnswer_ = std::move(hook);
}

bool ScriptedNameResolver::lookup(const std::string& host, uint32_t* address) {
    std::function<void(const std::string& host)> hook;
    {
        // The hook is copied under the lock and called without it, so it may call set() or
        // lookups() without deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        hook = beforeAnswer_;
    }
    if (hook)
        hook(host);
    std::lock_guard<std::mutex> lock(mutex_);
    ++lookups_[host];
    // Read after the hook has run, so an address the hook sets already counts for this lookup.
    auto found = table_.find(host);
    return found != table_.end() && Ipv4Address::parse(found->second, address);
}

} // namespace orvo
