#pragma once

#include <cstdint>
#include <string>

namespace orvo {

// Which frame callback a stand-in frame stream feeds.
enum class FrameStreamKind {
    kLocalVideo,    // IMediaFrameObserver::onLocalVideoFrame
    kRemoteVideo,   // IMediaFrameObserver::onRemoteVideoFrame
    kLocalAudio,    // IMediaFrameObserver::onLocalAudioFrame
    kPlayoutAudio,  // IMediaEngineObserver::onPlayoutAudioFrame
    kRemoteAudio,   // IMediaFrameObserver::onProcessAudioFrame
};

// A stream of test frames: video frames are I420 of one solid colour at the given size and
// rate (rows padded to 16 bytes, the padding zero); audio frames are 10 ms of 16-bit PCM, a
// square wave of the given amplitude (the first half of each frame positive, the second half
// negative).
struct FrameStreamSpec {
    FrameStreamKind kind = FrameStreamKind::kLocalVideo;
    // Local video: the source id and the flag of the second local path.
    std::string sourceId = "camera0";
    bool secondPath = false;
    // Remote kinds: the channel and user; remote video also the third text, the stream type
    // text, the stream id of its first-frame event and the int value.
    std::string channelId;
    std::string uid;
    std::string extra;
    std::string streamTypeName = "video";
    std::string streamId;
    int value = 0;
    // Video.
    int width = 320;
    int height = 240;
    int framesPerSecond = 15;
    uint8_t y = 82;  // a BT.601 red
    uint8_t u = 90;
    uint8_t v = 240;
    // Audio.
    int sampleRate = 48000;
    int channels = 1;
    int16_t amplitude = 1000;
    // The stream raises its first-frame event (none for playout audio) before its first frame.
    bool announceFirstFrame = true;
    // Frames to deliver before the stream ends by itself; 0 runs until it is stopped.
    int frameLimit = 0;
};

} // namespace orvo
