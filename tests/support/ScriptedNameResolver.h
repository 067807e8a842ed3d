#pragma once

#include "platform/netkit/NameResolver.h"

#include <map>
#include <mutex>
#include <string>

namespace orvo {

// A name resolver that answers from a table the test fills and counts the lookups per name.
// Names not in the table fail. Thread contract: any thread.
class ScriptedNameResolver : public INameResolver {
public:
    // `address` is a dotted text; an empty text makes the name fail.
    void set(const std::string& host, const std::string& address);
    int lookups(const std::string& host) const;
    bool lookup(const std::string& host, uint32_t* address) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> table_;
    std::map<std::string, int> lookups_;
};

} // namespace orvo
