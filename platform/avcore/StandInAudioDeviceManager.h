#pragma once

#include "platform/avcore/IAudioDeviceManager.h"

namespace orvo {

class MediaEngineScript;

// The stand-in media engine's audio devices: journals each query and answers the device that
// MediaEngineScript::setCurrentDevice named for it (none by default).
// Thread: any; the script locks what it reads.
class StandInAudioDeviceManager : public IAudioDeviceManager {
public:
    explicit StandInAudioDeviceManager(MediaEngineScript& script) : script_(script) {}
    ~StandInAudioDeviceManager() override = default;

    int getCurrentRecordingDevice(char* key, char* name) override;
    int getCurrentPlayoutDevice(char* key, char* name) override;

private:
    MediaEngineScript& script_;
};

} // namespace orvo
