#pragma once

namespace orvo {

// The media engine's audio devices, handed to the application by getDeviceManager.
// Thread: any. Lifetime: owned by the media engine; valid while it exists.
class IAudioDeviceManager {
public:
    // key and name each receive at most 512 bytes, NUL-terminated; 0 on success.
    virtual int getCurrentRecordingDevice(char* key, char* name) = 0;
    virtual int getCurrentPlayoutDevice(char* key, char* name) = 0;

protected:
    virtual ~IAudioDeviceManager() = default;
};

} // namespace orvo
