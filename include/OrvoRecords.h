#pragma once

#include "OrvoBase.h"

#include <cstdint>

// Records that cross the application interface. Integers keep their stated widths; fields
// that carry a pointer or a window handle are pointer-sized.

namespace orvo {

// Last argument of IOrvoEngine::joinChannel and IOrvoChannel::joinChannel.
struct JoinChannelOptions {
    bool autoSubscribeAudio = true;
    bool autoSubscribeVideo = true;
    bool autoPublishAudio = true;
    bool autoPublishVideo = true;
};

// The local view handed to setupLocalVideo; copied whole before the call returns.
struct VideoCanvas {
    view_t view = nullptr;
    int32_t renderMode = 0;
    int32_t mirrorMode = 0;
    char sourceId[1024] = {};
};

// Encoder settings of one local video source; copied whole before the call returns.
struct VideoEncoderConfiguration {
    int32_t width = 640;
    int32_t height = 360;
    int32_t fps = 15;
    // Passed unchanged to the media engine.
    int32_t bitrate = 0;
    int32_t minBitrate = -1;
    int32_t minFrameRate = -1;
    int32_t orientationMode = 0;
    int32_t degradationPreference = 0;
    int32_t mirrorMode = 0;
};

// An I420 video frame, or its RGB form (yBuffer holds packed 4-byte pixels, yStride is
// width * 4 and the U and V fields are 0). The planes belong to whoever made the frame.
struct VideoFrame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t yStride = 0;
    int32_t uStride = 0;
    int32_t vStride = 0;
    uint8_t* yBuffer = nullptr;
    uint8_t* uBuffer = nullptr;
    uint8_t* vBuffer = nullptr;
    int32_t rotation = 0;  // clockwise degrees: 0, 90, 180 or 270
    int32_t reserved = 0;  // copied with the record, not read by the engine
};

// A block of 16-bit PCM audio. samples * bytesPerSample * channels is the size of buffer.
struct AudioFrame {
    int32_t samples = 0;         // per channel
    int32_t bytesPerSample = 2;
    int32_t channels = 1;
    int32_t samplesPerSec = 0;
    void* buffer = nullptr;
    int64_t renderTimeMs = 0;
};

// One speaker of a volume report.
struct SpeakerVolumeInfo {
    char uid[1024] = {};
    int32_t volume = 0;
    int32_t indicationFlag = 0;
};

// One entry of IOrvoEngine::getValidWindowList; the array belongs to the engine and is
// given back with destroyValidWindowList.
struct WindowInfo {
    WindowId windowId = 0;
    char title[1024] = {};
};

// Options of setBeautyEffectOptions, handed unchanged to the camera-geometry component.
struct BeautyOptions {
    int32_t lighteningContrastLevel = 1;
    float lighteningLevel = 0.7f;
    float smoothnessLevel = 0.5f;
    float rednessLevel = 0.1f;
};

// Options of setVideoEffectOptions, handed unchanged to the camera-geometry component.
struct VideoEffectOptions {
    float brightness = 0.0f;
    float contrast = 0.0f;
    float saturation = 0.0f;
    float sharpness = 0.0f;
};

// A rectangle in pixels.
struct Rectangle {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Parameters of the screen-capture starts; copied before the call returns.
struct ScreenCaptureParameters {
    int32_t frameRate = 5;
    int32_t bitrate = 0;             // not used
    bool captureMouseCursor = true;
    bool windowFocus = false;
    Rectangle region;                // display capture only; empty is the whole display
};

// Configuration of startLastmileProbeTest.
struct LastmileProbeConfig {
    bool probeUplink = true;
    bool probeDownlink = true;
    uint32_t expectedUplinkBitrate = 100000;    // bits per second
    uint32_t expectedDownlinkBitrate = 100000;  // bits per second
};

// Result of a last-mile probe, passed to onLastmileProbeReport.
struct LastmileProbeResult {
    int32_t state = 3;  // 1 uplink probed, 2 ended early, 3 no uplink probe
    uint32_t uplinkQuality = 0;
    uint32_t uplinkBandwidth = 0;
    uint32_t downlinkQuality = 0;
    uint32_t downlinkBandwidth = 0;
    uint32_t delay = 0;
};

// One stream composed by live transcoding.
struct TranscodingUser {
    char uid[1024] = {};
    int32_t type = kMediaTypeVideo;  // MediaType
    char sourceID[1024] = {};        // empty selects the default source
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t zOrder = 0;
};

// Live-transcoding settings of setLiveTranscoding and onSetLiveTranscoding.
struct LiveTranscoding {
    static constexpr int kMaxStreams = 24;

    int32_t width = 360;
    int32_t height = 640;
    int32_t videoBitrate = 400;
    int32_t videoFramerate = 15;
    int32_t videoGop = 30;
    int32_t videoCodecProfile = 100;
    uint32_t backgroundColor = 0x000000;
    int32_t streamCount = 0;  // used entries of transcodingStreams, 1 to kMaxStreams
    TranscodingUser transcodingStreams[kMaxStreams];
    char transcodingExtraInfo[1024] = {};
    int32_t audioSampleRate = 48000;
    int32_t audioBitrate = 48;
    int32_t audioChannels = 1;
    int32_t audioCodecProfile = 0;
};

// One destination of a channel media relay; the texts belong to the application.
struct ChannelMediaInfo {
    const char* uid = nullptr;
    const char* channelName = nullptr;
    const char* token = nullptr;  // never logged
};

// Destinations of startChannelMediaRelay and updateChannelMediaRelay.
struct ChannelMediaRelayConfiguration {
    static constexpr int kMaxDestinations = 4;

    const ChannelMediaInfo* destInfos = nullptr;
    int32_t destCount = 0;
};

} // namespace orvo
