#pragma once

#include "platform/avcore/IMediaEngineObserver.h"
#include "platform/avcore/IMediaFrameObserver.h"
#include "tests/support/ArrivalLog.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {

// One observer call of the media engine: its name, its arguments as text and the thread.
struct MediaEvent {
    std::string name;
    std::string arguments;
    std::string threadName;
    std::thread::id threadId;
};

// What a frame callback received, read while the frame was lent to the observer.
struct FrameArrival {
    std::string callback;
    std::string labels;  // the texts and values besides the frame, joined by ','
    int width = 0;
    int height = 0;
    int yStride = 0;
    int firstY = -1, lastY = -1, firstU = -1, firstV = -1;
    bool uniform = false;  // every pixel of each plane holds the same value
    int samples = 0, channels = 0, samplesPerSec = 0;
    int firstSample = 0, secondHalfSample = 0;
    std::string threadName;
    std::thread::id threadId;
};

// Records every call of the media engine's observer and frame observer, for tests to wait on.
// Thread: called on the stand-in's media threads; readers on any thread.
class RecordingMediaObserver : public IMediaEngineObserver, public IMediaFrameObserver {
public:
    std::vector<MediaEvent> events() const { return events_.items(); }
    // The events of one name, as "arguments" texts in arrival order.
    std::vector<std::string> argumentsOf(const std::string& name) const;
    // Names (and ICE/status values) of the connection events, in arrival order.
    std::vector<std::string> connectionTrail() const;
    bool waitEvents(size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        return events_.waitItems(count, deadline);
    }
    // True once name has arrived at least times times.
    bool waitFor(const std::string& name, size_t times = 1,
                 std::chrono::milliseconds deadline = std::chrono::seconds(5)) const;
    std::vector<FrameArrival> frames() const { return frames_.items(); }
    bool waitFrames(size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        return frames_.waitItems(count, deadline);
    }
    // Runs inside every later call, on the calling thread, after it is recorded.
    void reactWith(std::function<void(const MediaEvent&)> reaction);
    // Runs inside every later video frame call, after the frame is recorded.
    void reactToVideo(std::function<void(VideoFrame*)> reaction);

    void onFirstLocalVideoFrame(int width, int height, const char* sourceId, bool flag) override;
    void onFirstRemoteVideoFrame(const char* channelId, const char* uid, const char* text3,
                                 const char* mediaTypeName, const char* streamId, int width,
                                 int height) override;
    void onLocalVideoStateChanged(int state, int error, const char* deviceId) override;
    void onRemoteVideoStateChanged(const char* channelId, const char* text2, const char* text3,
                                   const char* text4, int state, int reason) override;
    void onAudioDeviceVolumeChanged(int deviceType, int volume, bool muted) override;
    void onLocalVideoSizeChange(const char* sourceId, int width, int height) override;
    void onRemoteVideoSizeChange(const char* channelId, const char* text2, const char* text3,
                                 const char* text4, int width, int height) override;
    void onLocalVideoStats(const char* channelId, const char* text2, const char* text3,
                           const LocalVideoStats* stats, int value1, int value2,
                           const char* text4) override;
    void onRemoteVideoStats(const char* channelId, const char* text2, const char* text3,
                            const char* text4, const RemoteVideoStats* stats, int value) override;
    void onFirstLocalAudioFrame() override;
    void onFirstRemoteAudioFrame(const char* channelId, const char* uid) override;
    void onPlayoutAudioFrame(AudioFrame* frame) override;
    void onLocalAudioStateChanged(int state, int error) override;
    void onRemoteAudioStateChanged(const char* channelId, const char* text2, const char* uid,
                                   int state, int reason, int value) override;
    void onLocalAudioStats(const char* channelId, const LocalAudioStats* stats,
                           int value) override;
    void onRemoteAudioStats(const char* channelId, const RemoteAudioStats* stats) override;
    void onNetworkQuality(const char* channelId, const char* text2, const char* text3,
                          int value1, int value2, int value3) override;
    void onVideoDeviceStateChanged(const char* deviceId, int state) override;
    void onAudioDeviceStateChanged(const char* deviceId, int deviceType, int state) override;
    void onMovieStateChanged(const char* channelId, const char* text2, const char* text3,
                             int state, int reason) override;
    void onMoviePublish(const char* channelId, const char* text2, const char* text3,
                        bool publish, const char* text4) override;
    void onMovieFinish(const char* channelId, const char* text2) override;
    void onOfferGenerated(const char* channelId, const char* connectionId, int direction,
                          const char* sdp) override;
    void onIceCandidate(const char* channelId, const char* connectionId, int direction,
                        const char* candidate, const char* sdpMid, int sdpMLineIndex) override;
    void onIceStatusChanged(const char* channelId, const char* connectionId, int state) override;
    void onConnectionStatusChanged(const char* channelId, const char* connectionId,
                                   int status) override;
    void onMovieProgress(const char* channelId, const char* text2, int value1, int value2,
                         int value3, int value4) override;
    void onRtcStats(const char* channelId) override;
    void onAudioEffectFinish(const char* channelId, int soundId) override;
    void OnRenegotiationNeeded(const char* channelId, const char* connectionId) override;
    void OnSharedWindowClosed(const char* channelId, WindowId windowId) override;
    // Recorded with the data's bytes as text and the length.
    void onStreamMessage(const char* channelId, const char* text2, const char* text3, int value,
                         const char* data, int length) override;
    int onPublishRequest(const char* sourceId) override;
    int onUnpublishRequest(const char* sourceId) override;

    void onLocalAudioFrame(AudioFrame* frame) override;
    void onProcessAudioFrame(const char* channelId, const char* uid, int value,
                             AudioFrame* frame) override;
    void onLocalVideoFrame(VideoFrame* frame, const char* sourceId, bool flag) override;
    void onRemoteVideoFrame(const char* channelId, const char* uid, const char* extra,
                            const char* streamTypeName, int value, VideoFrame* frame) override;

private:
    template <class... Args>
    void note(const char* name, const Args&... args);
    void noteVideo(const char* callback, const std::string& labels, VideoFrame* frame);
    void noteAudio(const char* callback, const std::string& labels, const AudioFrame* frame);

    ArrivalLog<MediaEvent> events_;
    ArrivalLog<FrameArrival> frames_;
    std::mutex reactionMutex_;
    std::function<void(const MediaEvent&)> reaction_;
    std::function<void(VideoFrame*)> videoReaction_;
};

} // namespace orvo::test
