#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>

namespace orvo {

// Volume indication: a repeating timer whose ticks report the local speaker's level and ask
// every channel for its speakers' volumes.
// Declared, not built yet: each operation does nothing and answers kNotYetBuilt, false or
// nothing, unless its line says otherwise.
// Thread: every operation runs on the calling thread.
class VolumeIndication {
public:
    int enableAudioVolumeIndication(int interval, int reserved, bool flag);
};

} // namespace orvo
