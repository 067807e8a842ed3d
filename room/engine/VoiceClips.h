#pragma once

#include "transport/HttpTransferClient.h"

#include <cstdint>
#include <map>
#include <string>

namespace orvo {

class IEngineCore;

// Voice clips recorded by the media engine, and speech to text: a WAV file uploaded through the
// engine's transfer client, whose answer comes back as onTranslateWavFileToTextResult.
// The uploads take request ids from kFirstSpeechRequestId on, a range the channels' report
// posts (from 100, one per report) never reach, so the answer of a report sent through the same
// client is never taken for a speech answer.
// Thread: the public operations on any thread (each says whether it waits); the transfer
// answers on the transfer client's threads; the pending table on the engine thread only.
class VoiceClips {
public:
    static constexpr int32_t kFirstSpeechRequestId = 0x40000001;

    explicit VoiceClips(IEngineCore& core);

    // Before the engine is initialised: the address of the speech-to-text service. Empty: the
    // built-in one ("https://" + the speech service host + "/speech2text").
    void setSpeechUrl(std::string url);

    // Waits for the engine thread. 0 recording, -1 refused (invalid arguments are reported).
    int startRecordingVoiceClip(const char* filePath, int seconds, int type);
    // Waits for the engine thread. 0, -1 for a null clip.
    int stopRecordingVoiceClip(const char* clip);
    // Posted to the engine thread; 0.
    int translateWavFileToText(const char* wavPath);
    // Transfer client thread: copies and posts; never blocks.
    void onHttpResult(int transferCode, const HttpTransferResult& result);
    // Download thread; uploads report no progress the engine uses.
    void onProgress(uint32_t requestId, double now, double total);

private:
    int startRecordingVoiceClip_i(const std::string& filePath, int seconds, int type);
    int stopRecordingVoiceClip_i(const std::string& clip);
    void translateWavFileToText_i(const std::string& wavPath);
    void onHttpResult_i(int transferCode, const HttpTransferResult& result);
    std::string speechUrl() const;

    IEngineCore& core_;
    std::string speechUrl_;
    int32_t speechRequestCounter_ = kFirstSpeechRequestId - 1;   // engine thread
    std::map<int32_t, std::string> pendingSpeechRequests_;     // engine thread: id -> WAV path
};

} // namespace orvo
