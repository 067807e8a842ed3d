#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>

namespace orvo {

class FrameObservers;
class IEngineCore;

// The application as media source or sink: external video sources and pushed frames, external
// audio source and sink, and the audio frame formats the observers see. Before initialize
// every operation reports onError(7, "") and answers -1 (pushFrame 7); without a media engine
// -1.
// Thread: every operation runs on the calling thread and calls the media engine from there.
class ExternalSources {
public:
    ExternalSources(IEngineCore& core, FrameObservers& observers)
        : core_(core), observers_(observers) {}

    int addExternalVideoSource(const char* sourceId);
    int deleteExternalVideoSource(const char* sourceId);
    // Keystone correction, the video observers, then, only while the default channel is
    // joined, the media engine (whose answer it returns; 0 otherwise). 2 for a null frame.
    int pushFrame(const char* sourceId, VideoFrame* frame, int value1, int value2);
    // 2 (logged) unless the rate is 8000, 16000, 32000, 44100 or 48000 and channels 1 or 2.
    int setExternalAudioSource(int sampleRate, int channels);
    int setExternalAudioSink(int sampleRate, int channels);
    // -1 for a null address.
    int pushAudioFrame(void* samples, void* format, int value);
    int pullAudioFrame(void* samples, void* format);
    int setRecordingAudioFrameParameters(int sampleRate, int channels, int samplesPerCall);
    int setPlaybackAudioFrameParameters(int sampleRate, int channels, int samplesPerCall);

private:
    IEngineCore& core_;
    FrameObservers& observers_;
};

} // namespace orvo
