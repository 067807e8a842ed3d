/*
 * Forwards each device query to the script under the method's own name, passing the caller's
 * buffers in and the script's result back unchanged.
 */
#include "platform/avcore/StandInAudioDeviceManager.h"

#include "platform/avcore/MediaEngineScript.h"

namespace orvo {

int StandInAudioDeviceManager::getCurrentRecordingDevice(char* key, char* name) {
    return script_.answerDeviceQuery("getCurrentRecordingDevice", key, name);
}

int StandInAudioDeviceManager::getCurrentPlayoutDevice(char* key, char* name) {
    return script_.answerDeviceQuery("getCurrentPlayoutDevice", key, name);
}

} // namespace orvo
