/*
 * Forwards the current-camera query to the shared script and returns its result unchanged.
 */
#include "platform/avcore/StandInVideoDeviceManager.h"

#include "platform/avcore/MediaEngineScript.h"

namespace orvo {

int StandInVideoDeviceManager::getCurrentDevice(char* key, char* name) {
    return script_.answerDeviceQuery("getCurrentDevice", key, name);
}

} // namespace orvo
