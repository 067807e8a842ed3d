#pragma once

#include "OrvoBase.h"

#include <cstdint>

// Records that cross the application interface. Integers keep their stated widths; fields
// that carry a pointer or a window handle are pointer-sized.

namespace orvo {

/// Last argument of IOrvoEngine::joinChannel and IOrvoChannel::joinChannel.
struct JoinChannelOptions {
    /// Subscribe remote audio as it appears; false holds it back.
    bool autoSubscribeAudio = true;
    /// Subscribe remote video as it appears; false holds it back.
    bool autoSubscribeVideo = true;
    /// Publish the microphone once joined (no publish call needed; set both to false to call
    /// publish yourself).
    bool autoPublishAudio = true;
    /// Publish the camera once joined, as autoPublishAudio.
    bool autoPublishVideo = true;
};

/// The local view handed to setupLocalVideo; copied whole before the call returns.
struct VideoCanvas {
    /// The window or view to render into.
    view_t view = nullptr;
    /// How the picture fills the view (the media engine's modes).
    int32_t renderMode = 0;
    /// Whether the picture is mirrored (the media engine's modes).
    int32_t mirrorMode = 0;
    /// The local source shown; empty is the default source.
    char sourceId[1024] = {};
};

/// Encoder settings of one local video source; copied whole before the call returns.
struct VideoEncoderConfiguration {
    /// Picture width in pixels.
    int32_t width = 640;
    /// Picture height in pixels.
    int32_t height = 360;
    /// Frames per second.
    int32_t fps = 15;
    /// Passed unchanged to the media engine.
    int32_t bitrate = 0;
    /// Lowest bit rate; -1 the media engine's choice.
    int32_t minBitrate = -1;
    /// Lowest frame rate; -1 the media engine's choice.
    int32_t minFrameRate = -1;
    /// The media engine's orientation mode.
    int32_t orientationMode = 0;
    /// What the encoder gives up first under load (the media engine's values).
    int32_t degradationPreference = 0;
    /// Whether the encoded picture is mirrored.
    int32_t mirrorMode = 0;
};

/// An I420 video frame, or its RGB form (yBuffer holds packed 4-byte pixels, yStride is
/// width * 4 and the U and V fields are 0). The planes belong to whoever made the frame.
struct VideoFrame {
    /// Picture width in pixels.
    int32_t width = 0;
    /// Picture height in pixels.
    int32_t height = 0;
    /// Bytes per row of the Y plane (of the packed pixels in the RGB form).
    int32_t yStride = 0;
    /// Bytes per row of the U plane; 0 in the RGB form.
    int32_t uStride = 0;
    /// Bytes per row of the V plane; 0 in the RGB form.
    int32_t vStride = 0;
    /// The Y plane, or the packed pixels in the RGB form.
    uint8_t* yBuffer = nullptr;
    /// The U plane; null in the RGB form.
    uint8_t* uBuffer = nullptr;
    /// The V plane; null in the RGB form.
    uint8_t* vBuffer = nullptr;
    int32_t rotation = 0;  ///< clockwise degrees: 0, 90, 180 or 270
    int32_t reserved = 0;  ///< copied with the record, not read by the engine
};

/// A block of 16-bit PCM audio. samples * bytesPerSample * channels is the size of buffer.
struct AudioFrame {
    int32_t samples = 0;  ///< per channel
    /// Bytes of one sample of one channel.
    int32_t bytesPerSample = 2;
    /// 1 mono, 2 stereo (interleaved).
    int32_t channels = 1;
    /// Sample rate in hertz.
    int32_t samplesPerSec = 0;
    /// The samples; belongs to whoever made the frame.
    void* buffer = nullptr;
    /// Time stamp of the block in milliseconds.
    int64_t renderTimeMs = 0;
};

/// One speaker of a volume report.
struct SpeakerVolumeInfo {
    /// The speaker's user id; for the local entry the default channel's user id (empty
    /// without a default channel).
    char uid[1024] = {};
    /// The audio level as the media engine gives it.
    int32_t volume = 0;
    /// For the local entry: the flag of enableAudioVolumeIndication, 0 or 1.
    int32_t indicationFlag = 0;
};

/// One entry of IOrvoEngine::getValidWindowList; the array belongs to the engine and is
/// given back with destroyValidWindowList.
struct WindowInfo {
    /// The window's handle.
    WindowId windowId = 0;
    /// The window's title, NUL-terminated.
    char title[1024] = {};
};

/// Options of setBeautyEffectOptions, handed unchanged to the camera-geometry component.
struct BeautyOptions {
    /// Contrast of the lightening: 0 low, 1 normal, 2 high.
    int32_t lighteningContrastLevel = 1;
    /// Lightening, 0.0 to 1.0.
    float lighteningLevel = 0.7f;
    /// Skin smoothing, 0.0 to 1.0.
    float smoothnessLevel = 0.5f;
    /// Redness, 0.0 to 1.0.
    float rednessLevel = 0.1f;
};

/// Options of setVideoEffectOptions, handed unchanged to the camera-geometry component.
struct VideoEffectOptions {
    /// Brightness change; 0.0 unchanged.
    float brightness = 0.0f;
    /// Contrast change; 0.0 unchanged.
    float contrast = 0.0f;
    /// Saturation change; 0.0 unchanged.
    float saturation = 0.0f;
    /// Sharpness change; 0.0 unchanged.
    float sharpness = 0.0f;
};

/// A rectangle in pixels.
struct Rectangle {
    /// Left edge.
    int32_t x = 0;
    /// Top edge.
    int32_t y = 0;
    /// Width; 0 with height 0 is an empty rectangle.
    int32_t width = 0;
    /// Height.
    int32_t height = 0;
};

/// Parameters of the screen-capture starts; copied before the call returns.
struct ScreenCaptureParameters {
    /// Frames per second of the capture.
    int32_t frameRate = 5;
    int32_t bitrate = 0;  ///< not used
    /// Whether the mouse cursor is captured.
    bool captureMouseCursor = true;
    /// Whether a shared window is brought to the front.
    bool windowFocus = false;
    Rectangle region;  ///< display capture only; empty is the whole display
};

/// Configuration of startLastmileProbeTest.
struct LastmileProbeConfig {
    /// Probe the uplink.
    bool probeUplink = true;
    /// Probe the downlink.
    bool probeDownlink = true;
    uint32_t expectedUplinkBitrate = 100000;  ///< bits per second
    uint32_t expectedDownlinkBitrate = 100000;  ///< bits per second
};

/// Result of a last-mile probe, passed to onLastmileProbeReport.
struct LastmileProbeResult {
    int32_t state = 3;  ///< 1 uplink probed, 2 ended early, 3 no uplink probe
    /// Quality of the uplink (the network-quality scale).
    uint32_t uplinkQuality = 0;
    /// Estimated uplink bandwidth, bits per second.
    uint32_t uplinkBandwidth = 0;
    /// Quality of the downlink (the network-quality scale).
    uint32_t downlinkQuality = 0;
    /// Estimated downlink bandwidth, bits per second.
    uint32_t downlinkBandwidth = 0;
    /// Round-trip delay in milliseconds.
    uint32_t delay = 0;
};

/// One stream composed by live transcoding.
struct TranscodingUser {
    /// The user whose stream is composed.
    char uid[1024] = {};
    int32_t type = kMediaTypeVideo;  ///< MediaType
    char sourceID[1024] = {};  ///< empty selects the default source
    /// Left edge in the composed picture.
    int32_t x = 0;
    /// Top edge in the composed picture.
    int32_t y = 0;
    /// Width in the composed picture.
    int32_t width = 0;
    /// Height in the composed picture.
    int32_t height = 0;
    /// Stacking order; higher is in front.
    int32_t zOrder = 0;
};

/// Live-transcoding settings of setLiveTranscoding and onSetLiveTranscoding.
struct LiveTranscoding {
    /// Entries of transcodingStreams.
    static constexpr int kMaxStreams = 24;

    /// Width of the composed picture.
    int32_t width = 360;
    /// Height of the composed picture.
    int32_t height = 640;
    /// Video bit rate in kbit/s.
    int32_t videoBitrate = 400;
    /// Frames per second.
    int32_t videoFramerate = 15;
    /// Frames between key frames.
    int32_t videoGop = 30;
    /// H.264 profile: 66 baseline, 77 main, 100 high.
    int32_t videoCodecProfile = 100;
    /// Background colour as 0xRRGGBB.
    uint32_t backgroundColor = 0x000000;
    int32_t streamCount = 0;  ///< used entries of transcodingStreams, 1 to kMaxStreams
    /// The composed streams; the first streamCount are used.
    TranscodingUser transcodingStreams[kMaxStreams];
    /// Extra text passed to the CDN, NUL-terminated.
    char transcodingExtraInfo[1024] = {};
    /// Audio sample rate in hertz.
    int32_t audioSampleRate = 48000;
    /// Audio bit rate in kbit/s.
    int32_t audioBitrate = 48;
    /// Audio channels, 1 or 2.
    int32_t audioChannels = 1;
    /// Audio codec profile (the CDN's values).
    int32_t audioCodecProfile = 0;
};

/// One destination of a channel media relay; the texts belong to the application.
struct ChannelMediaInfo {
    /// The user id the relay uses in the destination.
    const char* uid = nullptr;
    /// The destination channel.
    const char* channelName = nullptr;
    const char* token = nullptr;  ///< never logged
};

/// Destinations of startChannelMediaRelay and updateChannelMediaRelay.
struct ChannelMediaRelayConfiguration {
    /// Most destinations of one relay.
    static constexpr int kMaxDestinations = 4;

    /// The destinations; destCount entries.
    const ChannelMediaInfo* destInfos = nullptr;
    /// Entries of destInfos, 1 to kMaxDestinations.
    int32_t destCount = 0;
};

} // namespace orvo
