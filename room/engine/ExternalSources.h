#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>

namespace orvo {

// The application as media source or sink: external video sources and pushed frames, external
// audio source and sink, and the audio frame formats the observers see.
// Declared, not built yet: each operation does nothing and answers kNotYetBuilt, false or
// nothing, unless its line says otherwise.
// Thread: every operation runs on the calling thread.
class ExternalSources {
public:
    int addExternalVideoSource(const char* sourceId);
    int deleteExternalVideoSource(const char* sourceId);
    int pushFrame(const char* sourceId, VideoFrame* frame, int value1, int value2);
    int setExternalAudioSource(int sampleRate, int channels);
    int setExternalAudioSink(int sampleRate, int channels);
    int pushAudioFrame(void* samples, void* format, int value);
    int pullAudioFrame(void* samples, void* format);
    int setRecordingAudioFrameParameters(int sampleRate, int channels, int samplesPerCall);
    int setPlaybackAudioFrameParameters(int sampleRate, int channels, int samplesPerCall);
};

} // namespace orvo
