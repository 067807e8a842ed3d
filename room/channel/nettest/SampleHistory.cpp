/*
 * Keeps a sliding window of samples: the 33rd push drops the first, and the mean truncates, so 1
 * and 2 give 1.
 */
#include "room/channel/nettest/SampleHistory.h"

namespace orvo {

void SampleHistory::push(uint32_t sample) {
    samples_.push_back(sample);
    if (samples_.size() > kCapacity)
        samples_.pop_front();
}

uint32_t SampleHistory::average() const {
    if (samples_.empty())
        return 0;
    uint64_t sum = 0;
    for (uint32_t sample : samples_)
        sum += sample;
    return static_cast<uint32_t>(sum / samples_.size());
}

} // namespace orvo
