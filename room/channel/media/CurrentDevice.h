#pragma once

#include <string>

namespace orvo {

class IMediaEngine;

// The camera, microphone or speaker the media engine uses now: the key its status is kept
// under and the name the reports show. Both are bounded copies of the device manager's
// zeroed 512-byte buffers, terminated whatever the manager wrote; empty without a media
// engine or device manager.
// Thread: any thread the device managers may be asked on (the channel asks on the engine
// thread).
struct CurrentDevice {
    static constexpr size_t kTextSize = 512;

    std::string key;
    std::string name;

    static CurrentDevice camera(IMediaEngine* media);
    static CurrentDevice microphone(IMediaEngine* media);
    static CurrentDevice speaker(IMediaEngine* media);
};

} // namespace orvo
