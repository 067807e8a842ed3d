#pragma once

#include <cstdint>

namespace orvo {

// The kit's 64-bit millisecond tick: monotonic, only differences mean anything.
// Thread contract: nowMs may be called from any thread.
class ITickSource {
public:
    virtual ~ITickSource() = default;
    // Current tick in milliseconds.
    virtual uint64_t nowMs() = 0;
};

// The real monotonic clock; production code always uses it.
class SystemTickSource : public ITickSource {
public:
    // The process-wide instance; never destroyed.
    static SystemTickSource* instance();
    uint64_t nowMs() override;
};

} // namespace orvo
