/*
 * Feeds the three histories in lockstep, one value each per push and emptied together, so the
 * bandwidth history's size stands for all three.
 */
#include "room/channel/nettest/NetworkSampleSet.h"

namespace orvo {

void NetworkSampleSet::push(uint32_t bandwidth, uint32_t quality, uint32_t delay) {
    bandwidth_.push(bandwidth);
    quality_.push(quality);
    delay_.push(delay);
}

NetworkSampleSet::Means NetworkSampleSet::average() const {
    return Means{bandwidth_.average(), quality_.average(), delay_.average()};
}

void NetworkSampleSet::clear() {
    bandwidth_.clear();
    quality_.clear();
    delay_.clear();
}

} // namespace orvo
