#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>

namespace orvo {

// The engine's local video controls: the video module, local sources, camera geometry through
// the keystoning manager, and the encoder settings.
// Declared, not built yet: each operation does nothing and answers kNotYetBuilt, false or
// nothing, unless its line says otherwise.
// Thread: every operation runs on the calling thread.
class LocalVideoControls {
public:
    int getDeviceManager(int type, void** manager);
    int enableVideo();
    int disableVideo();
    int enableLocalVideo(bool enabled, const char* sourceId);
    int muteLocalVideoStream(bool mute, const char* sourceId);
    int setCameraFlipMode(bool horizontalFlip, bool verticalFlip, const char* sourceId);
    int correctCameraKeystoning(float fromX, float fromY, float toX, float toY,
                                const char* sourceId);
    int resetCameraKeystoning(const char* sourceId);
    int setBeautyEffectOptions(bool enabled, const BeautyOptions* options,
                               const char* sourceId);
    int setVideoEffectOptions(bool enabled, const VideoEffectOptions* options,
                              const char* sourceId);
    int setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                     const char* sourceId);
};

} // namespace orvo
