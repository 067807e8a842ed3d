#pragma once

#include "include/OrvoRecords.h"
#include "transport/HttpTransferClient.h"

#include <cstdint>

namespace orvo {

// Voice clips recorded by the media engine, and speech to text: a WAV file uploaded through the
// engine's transfer client, whose answer comes back as onTranslateWavFileToTextResult.
// Declared, not built yet: each operation does nothing and answers kNotYetBuilt, false or
// nothing, unless its line says otherwise.
// Thread: the operations on the calling thread; the transfer answers on the transfer client's
// threads.
class VoiceClips {
public:
    int startRecordingVoiceClip(const char* filePath, int seconds, int type);
    int stopRecordingVoiceClip(const char* clip);
    int translateWavFileToText(const char* wavPath);
    void onHttpResult(int transferCode, const HttpTransferResult& result);
    void onProgress(uint32_t requestId, double now, double total);
};

} // namespace orvo
