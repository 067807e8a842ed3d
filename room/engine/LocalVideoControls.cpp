#include "room/engine/LocalVideoControls.h"

#include "room/engine/NotYetBuilt.h"

namespace orvo {

int LocalVideoControls::getDeviceManager(int /*type*/, void** /*manager*/) { return kNotYetBuilt; }
int LocalVideoControls::enableVideo() { return kNotYetBuilt; }
int LocalVideoControls::disableVideo() { return kNotYetBuilt; }
int LocalVideoControls::enableLocalVideo(bool /*enabled*/, const char* /*sourceId*/) {
    return kNotYetBuilt;
}
int LocalVideoControls::muteLocalVideoStream(bool /*mute*/, const char* /*sourceId*/) {
    return kNotYetBuilt;
}
int LocalVideoControls::setCameraFlipMode(bool /*horizontalFlip*/, bool /*verticalFlip*/,
                                      const char* /*sourceId*/) {
    return kNotYetBuilt;
}
int LocalVideoControls::correctCameraKeystoning(float /*fromX*/, float /*fromY*/, float /*toX*/,
                                            float /*toY*/, const char* /*sourceId*/) {
    return kNotYetBuilt;
}
int LocalVideoControls::resetCameraKeystoning(const char* /*sourceId*/) { return kNotYetBuilt; }
int LocalVideoControls::setBeautyEffectOptions(bool /*enabled*/, const BeautyOptions* /*options*/,
                                           const char* /*sourceId*/) {
    return kNotYetBuilt;
}
int LocalVideoControls::setVideoEffectOptions(bool /*enabled*/, const VideoEffectOptions* /*options*/,
                                          const char* /*sourceId*/) {
    return kNotYetBuilt;
}
int LocalVideoControls::setVideoEncoderConfiguration(const VideoEncoderConfiguration* /*config*/,
                                                 const char* /*sourceId*/) {
    return kNotYetBuilt;
}

} // namespace orvo
