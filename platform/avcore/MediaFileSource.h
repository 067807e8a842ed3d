#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo {

// What IMediaEngine::startPlayMediaFile plays: a movie or an audio effect. A binary record
// shared with the channel's movie and effect code, so its offsets are fixed: the texts are
// NUL-terminated 8-bit, and from preloadedData on the fields follow a pointer-sized member.
struct MediaFileSource {
    char channelId[1024] = {};
    char userId[1024] = {};
    char text3[1024] = {};
    char filePath[1024] = {};
    char text5[1024] = {};
    char extraInfo[1024] = {};
    uint8_t localOnly = 0;
    uint8_t flag2 = 0;
    uint8_t movieFlag = 0;
    int32_t loopCount = 1;  // -1: forever; otherwise the number of repetitions after the first
    uint8_t flag4 = 0;
    int32_t volume = 255;
    int32_t effectParams[4] = {};
    uint8_t isEffect = 0;
    int32_t soundId = 0;
    // Read by the media engine while the effect plays; must stay valid until it has ended or
    // has been stopped.
    const uint8_t* preloadedData = nullptr;
    int32_t preloadedSize = 0;
    double pitch = 0.0;
    double pan = 0.0;
    uint8_t flag5 = 0;
};

static_assert(offsetof(MediaFileSource, filePath) == 3072, "record layout");
static_assert(offsetof(MediaFileSource, localOnly) == 6144, "record layout");
static_assert(offsetof(MediaFileSource, loopCount) == 6148, "record layout");
static_assert(offsetof(MediaFileSource, volume) == 6156, "record layout");
static_assert(offsetof(MediaFileSource, isEffect) == 6176, "record layout");
static_assert(offsetof(MediaFileSource, soundId) == 6180, "record layout");
static_assert(offsetof(MediaFileSource, preloadedData) == 6184, "record layout");

} // namespace orvo
