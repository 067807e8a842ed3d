#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>

namespace orvo {

// Audio effects, which the default channel plays, and voice effects, which the media engine
// applies.
// Declared, not built yet: each operation does nothing and answers kNotYetBuilt, false or
// nothing, unless its line says otherwise.
// Thread: every operation runs on the calling thread.
class AudioEffects {
public:
    int getEffectsVolume();
    int setEffectsVolume(int volume);
    int setVolumeOfEffect(int soundId, int volume);
    int playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan,
                   int gain, bool publish, int value1, int value2, int value3, int value4);
    int stopEffect(int soundId);
    int stopAllEffects();
    int preloadEffect(int soundId, const char* filePath);
    int unloadEffect(int soundId);
    int pauseEffect(int soundId);
    int pauseAllEffects();
    int resumeEffect(int soundId);
    int resumeAllEffects();
    int setAudioQuality(int quality);
    int setLocalVoicePitch(double pitch);
    int setLocalVoiceEqualization(int bandFrequency, int gain);
    int setLocalVoiceReverb(int reverbType, double value);
    int setAudioEffectPreset(int preset);
    int enableDeepLearningDenoise(bool enabled);
    int enableSoundPositionIndication(bool enabled);
    int setRemoteVoicePosition(const char* uid, double pan, double gain);
};

} // namespace orvo
