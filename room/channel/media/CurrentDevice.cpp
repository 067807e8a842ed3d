/*
 * Reads the key and name of the device in use from the media engine's device managers. The three
 * queries differ only in the manager and the call they use; queryDevice owns the buffers and turns
 * them into strings.
 */
#include "room/channel/media/CurrentDevice.h"

#include "common/BoundedText.h"
#include "platform/avcore/IAudioDeviceManager.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/IVideoDeviceManager.h"

namespace orvo {
namespace {

template <class Query>
CurrentDevice queryDevice(Query&& query) {
    char key[CurrentDevice::kTextSize] = {};
    char name[CurrentDevice::kTextSize] = {};
    // The query may write nothing, as happens without a device manager; the zeroed buffers then
    // become two empty strings.
    query(key, name);
    // A manager that fills a buffer to its end leaves no NUL of its own.
    key[CurrentDevice::kTextSize - 1] = '\0';
    name[CurrentDevice::kTextSize - 1] = '\0';
    return CurrentDevice{boundedTextOf(key), boundedTextOf(name)};
}

} // namespace

CurrentDevice CurrentDevice::camera(IMediaEngine* media) {
    // A null engine is carried on as a null manager, so the caller gets an empty CurrentDevice
    // instead of having to check first.
    IVideoDeviceManager* devices = media ? media->getVideoDeviceManager() : nullptr;
    return queryDevice([devices](char* key, char* name) {
        if (devices)
            devices->getCurrentDevice(key, name);
    });
}

CurrentDevice CurrentDevice::microphone(IMediaEngine* media) {
    IAudioDeviceManager* devices = media ? media->getAudioDeviceManager() : nullptr;
    return queryDevice([devices](char* key, char* name) {
        if (devices)
            devices->getCurrentRecordingDevice(key, name);
    });
}

CurrentDevice CurrentDevice::speaker(IMediaEngine* media) {
    IAudioDeviceManager* devices = media ? media->getAudioDeviceManager() : nullptr;
    return queryDevice([devices](char* key, char* name) {
        if (devices)
            devices->getCurrentPlayoutDevice(key, name);
    });
}

} // namespace orvo
