#pragma once

#include "include/OrvoRecords.h"

namespace orvo {

// A point of the keystone correction, in the units of the camera image.
struct KeystonePoint {
    float x = 0;
    float y = 0;
};

// The keystoning manager of the image-geometry library: flips, effects and keystone
// correction of local camera sources. The order of the operations is the library's contract.
// Thread: any; the manager synchronises itself. Frame calls come from the media threads.
class IAntiKeystoningMgr {
public:
    virtual void addSource(const char* sourceId) = 0;
    virtual void removeSource(const char* sourceId) = 0;
    virtual int setFlipMode(const char* sourceId, bool horizontal, bool vertical) = 0;
    virtual int setBeautyEffectOptions(const char* sourceId, bool enabled,
                                       const BeautyOptions* options) = 0;
    virtual int setVideoEffectOptions(const char* sourceId, bool enabled,
                                      const VideoEffectOptions* options) = 0;
    virtual int correctKeystoning(const char* sourceId, const KeystonePoint* from,
                                  const KeystonePoint* to) = 0;
    virtual int resetKeystoning(const char* sourceId) = 0;
    // Corrects the frame's planes in place.
    virtual void processFrame(const char* sourceId, VideoFrame* frame) = 0;
    virtual void reservedA() {}
    virtual void reservedB() {}
    virtual void reservedC() {}
    virtual void reservedD() {}
    virtual void setModuleDirectory(const char* folder) = 0;
    virtual void setTempDirectory(const char* folder) = 0;

protected:
    // Freed only through DeleteAntiKeystoningMgr.
    virtual ~IAntiKeystoningMgr() = default;
};

} // namespace orvo
