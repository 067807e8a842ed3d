#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace orvo {

// The newest samples of one probe reading (at most kCapacity) and their mean.
// Thread: not synchronised; its owner guards it.
class SampleHistory {
public:
    static constexpr size_t kCapacity = 32;

    // Appends the sample, dropping the oldest one beyond kCapacity.
    void push(uint32_t sample);
    // The integer mean of the held samples, 0 when there are none. The sum is 64-bit, so
    // large samples cannot wrap it.
    uint32_t average() const;
    size_t size() const { return samples_.size(); }
    void clear() { samples_.clear(); }

private:
    std::deque<uint32_t> samples_;
};

} // namespace orvo
