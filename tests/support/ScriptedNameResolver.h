#pragma once

#include "platform/netkit/NameResolver.h"

#include <functional>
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
    // Called before each answer, on the looking-up thread and outside the resolver's lock, so
    // a test can let other threads act while a lookup is under way. Null removes it.
    void setBeforeAnswer(std::function<void(const std::string& host)> hook);
    bool lookup(const std::string& host, uint32_t* address) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> table_;
    std::map<std::string, int> lookups_;
    std::function<void(const std::string& host)> beforeAnswer_;
};

} // namespace orvo
