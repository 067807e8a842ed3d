#include "room/engine/ExternalSources.h"

#include "room/engine/NotYetBuilt.h"

namespace orvo {

int ExternalSources::addExternalVideoSource(const char* /*sourceId*/) { return kNotYetBuilt; }
int ExternalSources::deleteExternalVideoSource(const char* /*sourceId*/) { return kNotYetBuilt; }
int ExternalSources::pushFrame(const char* /*sourceId*/, VideoFrame* /*frame*/, int /*value1*/,
                              int /*value2*/) {
    return kNotYetBuilt;
}
int ExternalSources::setExternalAudioSource(int /*sampleRate*/, int /*channels*/) {
    return kNotYetBuilt;
}
int ExternalSources::setExternalAudioSink(int /*sampleRate*/, int /*channels*/) {
    return kNotYetBuilt;
}
int ExternalSources::pushAudioFrame(void* /*samples*/, void* /*format*/, int /*value*/) {
    return kNotYetBuilt;
}
int ExternalSources::pullAudioFrame(void* /*samples*/, void* /*format*/) { return kNotYetBuilt; }
int ExternalSources::setRecordingAudioFrameParameters(int /*sampleRate*/, int /*channels*/,
                                                     int /*samplesPerCall*/) {
    return kNotYetBuilt;
}
int ExternalSources::setPlaybackAudioFrameParameters(int /*sampleRate*/, int /*channels*/,
                                                    int /*samplesPerCall*/) {
    return kNotYetBuilt;
}

} // namespace orvo
