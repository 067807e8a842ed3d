#include "room/engine/VoiceClips.h"

#include "room/engine/NotYetBuilt.h"

namespace orvo {

int VoiceClips::startRecordingVoiceClip(const char* /*filePath*/, int /*seconds*/, int /*type*/) {
    return kNotYetBuilt;
}
int VoiceClips::stopRecordingVoiceClip(const char* /*clip*/) { return kNotYetBuilt; }
int VoiceClips::translateWavFileToText(const char* /*wavPath*/) { return kNotYetBuilt; }
void VoiceClips::onHttpResult(int /*transferCode*/, const HttpTransferResult& /*result*/) {}
void VoiceClips::onProgress(uint32_t /*requestId*/, double /*now*/, double /*total*/) {}

} // namespace orvo
