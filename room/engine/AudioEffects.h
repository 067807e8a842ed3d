#pragma once

#include <functional>
#include <string>

namespace orvo {

class IEngineCore;
class IMediaEngine;
class OrvoChannelImpl;

// Audio effects, which the default channel plays, and voice effects, which the media engine
// applies.
// Audio effects: not initialised: error 7 reported and 7; without a default channel -1;
// otherwise the default channel's operation of the same name with the same arguments, and its
// result. Voice effects: not initialised: error 7 reported and 7; otherwise an "[invoke] " line,
// then the media engine's answer, 7 without a media engine.
// Thread: every operation runs on the calling thread.
class AudioEffects {
public:
    explicit AudioEffects(IEngineCore& core);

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
    // A null uid gives 2 at once, unlogged. The media engine gets the default channel's id
    // (empty without one) before the uid.
    int setRemoteVoicePosition(const char* uid, double pan, double gain);

private:
    int onDefaultChannel(const std::function<int(OrvoChannelImpl&)>& operation);
    // Checks the initialised flag, then writes line() and hands the media engine to apply.
    int onMediaEngine(const std::function<std::string()>& line,
                      const std::function<int(IMediaEngine&)>& apply);

    IEngineCore& core_;
};

} // namespace orvo
