#include "room/engine/AudioEffects.h"

#include "room/engine/NotYetBuilt.h"

namespace orvo {

int AudioEffects::getEffectsVolume() { return kNotYetBuilt; }
int AudioEffects::setEffectsVolume(int /*volume*/) { return kNotYetBuilt; }
int AudioEffects::setVolumeOfEffect(int /*soundId*/, int /*volume*/) { return kNotYetBuilt; }
int AudioEffects::playEffect(int /*soundId*/, const char* /*filePath*/, int /*loopCount*/,
                               double /*pitch*/, double /*pan*/, int /*gain*/, bool /*publish*/,
                               int /*value1*/, int /*value2*/, int /*value3*/, int /*value4*/) {
    return kNotYetBuilt;
}
int AudioEffects::stopEffect(int /*soundId*/) { return kNotYetBuilt; }
int AudioEffects::stopAllEffects() { return kNotYetBuilt; }
int AudioEffects::preloadEffect(int /*soundId*/, const char* /*filePath*/) {
    return kNotYetBuilt;
}
int AudioEffects::unloadEffect(int /*soundId*/) { return kNotYetBuilt; }
int AudioEffects::pauseEffect(int /*soundId*/) { return kNotYetBuilt; }
int AudioEffects::pauseAllEffects() { return kNotYetBuilt; }
int AudioEffects::resumeEffect(int /*soundId*/) { return kNotYetBuilt; }
int AudioEffects::resumeAllEffects() { return kNotYetBuilt; }
int AudioEffects::setAudioQuality(int /*quality*/) { return kNotYetBuilt; }
int AudioEffects::setLocalVoicePitch(double /*pitch*/) { return kNotYetBuilt; }
int AudioEffects::setLocalVoiceEqualization(int /*bandFrequency*/, int /*gain*/) {
    return kNotYetBuilt;
}
int AudioEffects::setLocalVoiceReverb(int /*reverbType*/, double /*value*/) {
    return kNotYetBuilt;
}
int AudioEffects::setAudioEffectPreset(int /*preset*/) { return kNotYetBuilt; }
int AudioEffects::enableDeepLearningDenoise(bool /*enabled*/) { return kNotYetBuilt; }
int AudioEffects::enableSoundPositionIndication(bool /*enabled*/) { return kNotYetBuilt; }
int AudioEffects::setRemoteVoicePosition(const char* /*uid*/, double /*pan*/, double /*gain*/) {
    return kNotYetBuilt;
}

} // namespace orvo
