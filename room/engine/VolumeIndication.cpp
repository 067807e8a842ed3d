#include "room/engine/VolumeIndication.h"

#include "room/engine/NotYetBuilt.h"

namespace orvo {

int VolumeIndication::enableAudioVolumeIndication(int /*interval*/, int /*reserved*/, bool /*flag*/) {
    return kNotYetBuilt;
}

} // namespace orvo
