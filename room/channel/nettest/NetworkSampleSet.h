#pragma once

#include "room/channel/nettest/SampleHistory.h"

#include <cstdint>

namespace orvo {

// The probe samples of one direction: bandwidth (bits per second), quality and delay, each
// with its own history.
// Thread: not synchronised; its owner guards it.
class NetworkSampleSet {
public:
    struct Means {
        uint32_t bandwidth = 0;
        uint32_t quality = 0;
        uint32_t delay = 0;
    };

    void push(uint32_t bandwidth, uint32_t quality, uint32_t delay);
    Means average() const;
    size_t size() const { return bandwidth_.size(); }
    void clear();

private:
    SampleHistory bandwidth_;
    SampleHistory quality_;
    SampleHistory delay_;
};

} // namespace orvo
