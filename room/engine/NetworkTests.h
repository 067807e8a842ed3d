#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>

namespace orvo {

class ChannelMap;

// The echo test and the last-mile probe, each run by a network-test channel that stands as the
// default channel while it runs.
// Declared, not built yet: each operation does nothing and answers kNotYetBuilt, false or
// nothing, unless its line says otherwise.
// Thread: every operation runs on the calling thread.
class NetworkTests {
public:
    explicit NetworkTests(ChannelMap& channels) : channels_(channels) {}

    // True while a network-test channel is the default channel.
    bool isNetworkTesting();
    int startEchoTest(int intervalInSeconds);
    int stopEchoTest();
    int startLastmileProbeTest(const LastmileProbeConfig* config);
    int stopLastmileProbeTest();

private:
    ChannelMap& channels_;
};

} // namespace orvo
