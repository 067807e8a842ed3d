#pragma once

#include "platform/avcore/IVideoDeviceManager.h"

namespace orvo {

class MediaEngineScript;

// The stand-in media engine's cameras: journals each query and answers the device that
// MediaEngineScript::setCurrentDevice named for it (none by default).
// Thread: any; the script locks what it reads.
class StandInVideoDeviceManager : public IVideoDeviceManager {
public:
    explicit StandInVideoDeviceManager(MediaEngineScript& script) : script_(script) {}
    ~StandInVideoDeviceManager() override = default;

    int getCurrentDevice(char* key, char* name) override;

private:
    MediaEngineScript& script_;
};

} // namespace orvo
