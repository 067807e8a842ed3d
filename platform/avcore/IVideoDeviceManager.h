#pragma once

namespace orvo {

// The media engine's cameras, handed to the application by getDeviceManager.
// Thread: any. Lifetime: owned by the media engine; valid while it exists.
class IVideoDeviceManager {
public:
    // key and name each receive at most 512 bytes, NUL-terminated; 0 on success.
    virtual int getCurrentDevice(char* key, char* name) = 0;

protected:
    virtual ~IVideoDeviceManager() = default;
};

} // namespace orvo
