#pragma once

#include <cstdint>

// Statistics records passed to the event handlers. The media engine fills the first four, with
// bit rates in bit/s; fields named mediaEngine* are its own and pass through unchanged.

namespace orvo {

/// Statistics of one local video stream, passed to onLocalVideoStats.
struct LocalVideoStats {
    /// The source the stream comes from, NUL-terminated.
    char sourceText[1024] = {};
    /// A MediaType.
    int32_t mediaType = 0;
    /// Sent bit rate in bit/s.
    int32_t bitrate = 0;
    /// Sent frames per second.
    int32_t frameRate = 0;
    /// The media engine's own values, passed through.
    int32_t mediaEngineFieldsA[5] = {};
    /// Sent picture width.
    int32_t width = 0;
    /// Sent picture height.
    int32_t height = 0;
    /// The media engine's own values, passed through.
    int32_t mediaEngineFieldsB[2] = {};
};

/// Statistics of one remote video stream, passed to onRemoteVideoStats.
struct RemoteVideoStats {
    /// The remote user, NUL-terminated.
    char peerText[1024] = {};
    /// The remote stream, NUL-terminated.
    char streamText[1024] = {};
    /// A MediaType.
    int32_t mediaType = 0;
    /// Received picture width.
    int32_t width = 0;
    /// Received picture height.
    int32_t height = 0;
    /// Received bit rate in bit/s.
    int32_t bitrate = 0;
    /// The media engine's own value, passed through.
    int32_t mediaEngineFieldA = 0;
    /// Received frames per second.
    int32_t frameRate = 0;
    /// The media engine's own value, passed through.
    int32_t mediaEngineFieldB = 0;
    /// Filled by the channel; the media engine's value otherwise.
    int32_t extra = 0;
    /// The media engine's own values, passed through.
    int32_t mediaEngineFieldsC[2] = {};
};

/// Statistics of the local audio stream, passed to onLocalAudioStats.
struct LocalAudioStats {
    /// The media engine's first value, passed through.
    int32_t first = 0;
    /// The media engine's second value, passed through.
    int32_t second = 0;
    /// Sent bit rate in bit/s.
    int32_t bitrate = 0;
};

/// Statistics of one remote audio stream, passed to onRemoteAudioStats.
struct RemoteAudioStats {
    /// The remote user, NUL-terminated.
    char peerText[1024] = {};
    /// The media engine's own values, passed through.
    int32_t mediaEngineFieldsA[3] = {};
    /// Packet loss as the media engine gives it.
    int32_t loss = 0;
    /// The media engine's value, passed through.
    int32_t first = 0;
    /// The media engine's value, passed through.
    int32_t second = 0;
    /// Received bit rate in bit/s.
    int32_t bitrate = 0;
    /// The media engine's own values, passed through.
    int32_t mediaEngineFieldsB[2] = {};
};

/// The channel's running statistics, passed to onRtcStats and onLeaveChannel. Its rates are in
/// kbit/s of 1024 bit/s: the media engine's bit/s shifted right by 10.
struct RtcStats {
    uint32_t duration = 0;  ///< seconds since the join started
    /// Bytes sent.
    uint32_t txTotal = 0;
    /// Bytes received.
    uint32_t rxTotal = 0;
    /// Audio bytes sent.
    uint32_t txAudioTotal = 0;
    /// Video bytes sent.
    uint32_t txVideoTotal = 0;
    /// Audio bytes received.
    uint32_t rxAudioTotal = 0;
    /// Video bytes received.
    uint32_t rxVideoTotal = 0;
    /// Sent bit rate in kbit/s (1024 bit/s).
    uint16_t txKBitRate = 0;
    /// Received bit rate in kbit/s (1024 bit/s).
    uint16_t rxKBitRate = 0;
    /// Received audio bit rate in kbit/s (1024 bit/s).
    uint16_t rxAudioKBitRate = 0;
    /// Sent audio bit rate in kbit/s (1024 bit/s).
    uint16_t txAudioKBitRate = 0;
    /// Received video bit rate in kbit/s (1024 bit/s).
    uint16_t rxVideoKBitRate = 0;
    /// Sent video bit rate in kbit/s (1024 bit/s).
    uint16_t txVideoKBitRate = 0;
    /// The media engine's local audio value.
    uint16_t localAudioValue = 0;
    /// The media engine's local video value.
    uint16_t localVideoValue = 0;
    /// The media engine's remote video value.
    uint16_t remoteVideoValue = 0;
    /// CPU usage of this process, percent.
    double cpuUsage = 0.0;
    /// Users in the room, the local one included.
    uint32_t userCount = 0;
};

} // namespace orvo
