/*
 * Turns video, packet and audio observer callbacks into SeenFrame records that a test can inspect
 * afterwards. Video callbacks go through keep() and audio callbacks through keepAudio(); both fill
 * a record on the calling thread and hand it to store(), which appends it under the mutex, raises
 * the call count and then runs the test's hook. Readers get copies taken under the same mutex, so
 * they can look while callbacks still arrive.
 */
#pragma once

#include "include/IAudioFrameObserver.h"
#include "include/IPacketObserver.h"
#include "include/IVideoFrameObserver.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {

// What one observer call carried.
struct SeenFrame {
    std::string kind;  // the observer slot
    std::string source;  // source id, or "channel/uid"
    // The bare pointer for comparing identity; the record neither copies the frame nor keeps it
    // alive.
    const VideoFrame* frame = nullptr;
    int width = 0;
    int height = 0;
    int yStride = 0;
    int streamType = 0;
    uint32_t firstPixel = 0;  // the first 4 bytes of the Y plane (the pixel in the RGB form)
    std::thread::id thread;
};

// An observer of every kind that keeps what it saw; `during` runs inside every call.
class RecordingFrameObserver : public IVideoFrameObserver,
                               public IPacketObserver,
                               public IAudioFrameObserver {
public:
    void onFrame(const VideoFrame* frame, const char* sourceId) override {
        keep("onFrame", sourceId, frame, 0);
    }
    void onRemoteFrame(const char* channelId, const char* uid, int streamType, int /*value*/,
                       const VideoFrame* frame) override {
        keep("onRemoteFrame", std::string(channelId) + "/" + uid, frame, streamType);
    }
    void onLocalVideoFrame(const VideoFrame* frame, const char* sourceId) override {
        keep("packet.onLocalVideoFrame", sourceId, frame, 0);
    }
    void onLocalVideoFrameAlt(const VideoFrame* frame, const char* sourceId) override {
        keep("packet.onLocalVideoFrameAlt", sourceId, frame, 0);
    }
    void onRemoteVideoFrame(const char* channelId, const char* uid, int streamType, int /*value*/,
                            const VideoFrame* frame) override {
        keep("packet.onRemoteVideoFrame", std::string(channelId) + "/" + uid, frame, streamType);
    }
    void onLocalAudioFrame(AudioFrame* frame) override { keepAudio("onLocalAudioFrame", frame); }
    void onPlayoutAudioFrame(AudioFrame* frame) override {
        keepAudio("onPlayoutAudioFrame", frame);
    }
    void onProcessAudioFrame(const char* channelId, const char* uid, int /*value*/,
                             AudioFrame* frame) override {
        // Audio records leave source empty, so the channel and uid become part of kind, as in
        // "packet.onProcessAudioFrame:room1/u2".
        keepAudio(std::string("packet.onProcessAudioFrame:") + channelId + "/" + uid, frame);
    }

    std::vector<SeenFrame> seen() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    // Counts calls past the keep limit too, so it can exceed seen().size().
    size_t count() const { return calls_.load(); }
    // Built from the kept records, so a thread first heard after the limit was reached is absent.
    std::set<std::thread::id> threads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::set<std::thread::id> ids;
        for (const SeenFrame& frame : seen_)
            ids.insert(frame.thread);
        return ids;
    }
    // Kept records stop at this many, so a long stream does not grow them without end.
    void setKeepLimit(size_t limit) { keepLimit_ = limit; }

    std::function<void()> during;

private:
    void keep(const std::string& kind, const std::string& source, const VideoFrame* frame,
              int streamType) {
        SeenFrame seen;
        seen.kind = kind;
        seen.source = source;
        seen.frame = frame;
        seen.width = frame->width;
        seen.height = frame->height;
        seen.yStride = frame->yStride;
        seen.streamType = streamType;
        // Up to 4 bytes of the first row: a 1-pixel frame has only one.
        const int bytes = std::min(4, std::max(frame->yStride, 0));
        // The first byte lands in the lowest bits: 10 20 30 40 in hex gives 0x40302010. A stride
        // of zero or less reads nothing and leaves 0.
        for (int i = 0; i < bytes; ++i)
            seen.firstPixel |= static_cast<uint32_t>(frame->yBuffer[i]) << (8 * i);
        seen.thread = std::this_thread::get_id();
        store(std::move(seen));
    }
    void keepAudio(const std::string& kind, AudioFrame* frame) {
        SeenFrame seen;
        seen.kind = kind;
        // Going through uint16_t stops sign extension: a first sample of -1 is stored as 0xFFFF,
        // not 0xFFFFFFFF. A null buffer gives 0.
        seen.firstPixel = frame->buffer ? static_cast<uint16_t>(static_cast<int16_t*>(frame->buffer)[0]) : 0;
        seen.thread = std::this_thread::get_id();
        store(std::move(seen));
    }
    void store(SeenFrame seen) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (seen_.size() < keepLimit_)
                seen_.push_back(std::move(seen));
        }
        // Raised after the record is in place, so a test that sees count() reach n finds those n
        // records in seen(), up to the limit.
        ++calls_;
        // The mutex is already released here, so the hook may call seen() or threads() without
        // deadlocking.
        if (during)
            during();
    }

    mutable std::mutex mutex_;
    std::vector<SeenFrame> seen_;
    std::atomic<size_t> calls_{0};
    size_t keepLimit_ = 100000;
};

} // namespace orvo::test
