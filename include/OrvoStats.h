#pragma once

#include <cstdint>

// Statistics records passed to the event handlers. The media engine fills the first four;
// fields named mediaEngine* are its own and pass through unchanged.

namespace orvo {

struct LocalVideoStats {
    char sourceText[1024] = {};
    int32_t mediaType = 0;
    int32_t bitrate = 0;
    int32_t frameRate = 0;
    int32_t mediaEngineFieldsA[5] = {};
    int32_t width = 0;
    int32_t height = 0;
    int32_t mediaEngineFieldsB[2] = {};
};

struct RemoteVideoStats {
    char peerText[1024] = {};
    char streamText[1024] = {};
    int32_t mediaType = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitrate = 0;
    int32_t mediaEngineFieldA = 0;
    int32_t frameRate = 0;
    int32_t mediaEngineFieldB = 0;
    int32_t extra = 0;
    int32_t mediaEngineFieldsC[2] = {};
};

struct LocalAudioStats {
    int32_t first = 0;
    int32_t second = 0;
    int32_t bitrate = 0;
};

struct RemoteAudioStats {
    char peerText[1024] = {};
    int32_t mediaEngineFieldsA[3] = {};
    int32_t loss = 0;
    int32_t first = 0;
    int32_t second = 0;
    int32_t bitrate = 0;
    int32_t mediaEngineFieldsB[2] = {};
};

// The channel's running statistics, passed to onRtcStats and onLeaveChannel.
struct RtcStats {
    uint32_t duration = 0;  // seconds since the join started
    uint32_t txTotal = 0;
    uint32_t rxTotal = 0;
    uint32_t txAudioTotal = 0;
    uint32_t txVideoTotal = 0;
    uint32_t rxAudioTotal = 0;
    uint32_t rxVideoTotal = 0;
    uint16_t txKBitRate = 0;
    uint16_t rxKBitRate = 0;
    uint16_t rxAudioKBitRate = 0;
    uint16_t txAudioKBitRate = 0;
    uint16_t rxVideoKBitRate = 0;
    uint16_t txVideoKBitRate = 0;
    uint16_t localAudioValue = 0;
    uint16_t localVideoValue = 0;
    uint16_t remoteVideoValue = 0;
    double cpuUsage = 0.0;
    uint32_t userCount = 0;
};

} // namespace orvo
