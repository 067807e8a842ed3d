#pragma once

#include <limits>
#include <mutex>

namespace orvo {

// A process-wide id source: hands out 1, 2, 3 ... and continues with 1 after the largest value
// of T, so it never returns 0 and a signed counter never overflows.
// Thread contract: next() may be called from any thread.
template <class T>
class WrappingIdCounter {
public:
    explicit WrappingIdCounter(T first = 1) : next_(first > 0 ? first : 1) {}

    T next() {
        std::lock_guard<std::mutex> lock(mutex_);
        T value = next_;
        next_ = value == std::numeric_limits<T>::max() ? 1 : value + 1;
        return value;
    }

private:
    std::mutex mutex_;
    T next_;
};

} // namespace orvo
