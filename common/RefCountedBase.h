#pragma once

#include <atomic>

namespace orvo {

// Intrusive reference count of the transport objects: the creator holds the first reference,
// AddRef and Release return the new count, and the object deletes itself when it reaches 0.
// Thread contract: AddRef and Release may be called from any thread.
class RefCountedBase {
public:
    RefCountedBase() = default;
    RefCountedBase(const RefCountedBase&) = delete;
    RefCountedBase& operator=(const RefCountedBase&) = delete;

    // Adds one reference; returns the new count.
    virtual int AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Drops one reference and deletes the object at 0; returns the new count.
    virtual int Release() {
        const int left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~RefCountedBase() = default;

private:
    std::atomic<int> count_{1};
};

} // namespace orvo
