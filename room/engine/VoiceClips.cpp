/*
 * Records voice clips through the media engine and has WAV files turned into text by an HTTP
 * upload. Starting and stopping a recording wait for their bodies on the engine thread. A
 * translation is posted there instead, noted under a request id and uploaded; onHttpResult later
 * posts the answer back to the engine thread, where the id leads to the path and the application's
 * handler is called. The table of pending requests is touched only in engine-thread bodies.
 */
#include "room/engine/VoiceClips.h"

#include "common/BuiltInEndpoints.h"
#include "common/JsonReader.h"
#include "include/IOrvoEngineEventHandler.h"
#include "include/OrvoBase.h"
#include "logger/LogStatement.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/engine/IEngineCore.h"

#include <cassert>

namespace orvo {

namespace {

constexpr char kStartInvalidMessage[] = "startRecordingVoiceClip: invalid argument(s).";
constexpr char kStopInvalidMessage[] = "stopRecordingVoiceClip: invalid argument(s).";
constexpr char kSpeechPath[] = "/speech2text";
// HTTP statuses from 400 up are client or server errors, so a transfer that completed with a 404
// is still logged as failed, while a 302 is not.
constexpr int32_t kFirstHttpErrorStatus = 400;

} // namespace

VoiceClips::VoiceClips(IEngineCore& core) : core_(core) {}

void VoiceClips::setSpeechUrl(std::string url) {
    speechUrl_ = std::move(url);
}

// An address given to setSpeechUrl wins; while it is empty the address is built from the service
// host and kSpeechPath. It is read anew for each upload, so a change applies from the next one.
std::string VoiceClips::speechUrl() const {
    if (!speechUrl_.empty())
        return speechUrl_;
    return std::string("https://") + speechServiceHost() + kSpeechPath;
}

// Null paths and negative lengths are refused on the calling thread with onError. Zero seconds
// passes and is left to the media engine.
int VoiceClips::startRecordingVoiceClip(const char* filePath, int seconds, int type) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::startRecordingVoiceClip : "
                               << (filePath ? filePath : "") << " secs: " << seconds
                               << " type: " << type;
    if (!filePath || seconds < 0) {
        core_.onError(kOrvoErrInvalidArgument, kStartInvalidMessage);
        return kOrvoFailed;
    }
    const std::string path = filePath;
    return core_.invokeOnEngine(
        [this, path, seconds, type] { return startRecordingVoiceClip_i(path, seconds, type); });
}

int VoiceClips::startRecordingVoiceClip_i(const std::string& filePath, int seconds, int type) {
    assert(core_.onEngineThread());
    if (!core_.isInitialized()) {
        core_.onError(kOrvoErrNotInitialized, "");
        return kOrvoFailed;
    }
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return kOrvoFailed;
    // The media engine's answer is used as a truth value, so success becomes kOrvoOk and anything
    // false becomes kOrvoFailed.
    return media->startRecordingVoiceClip(filePath.c_str(), seconds, type) ? kOrvoOk
                                                                           : kOrvoFailed;
}

int VoiceClips::stopRecordingVoiceClip(const char* clip) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::stopRecordingVoiceClip "
                               << (clip ? clip : "");
    if (!clip) {
        core_.onError(kOrvoErrInvalidArgument, kStopInvalidMessage);
        return kOrvoFailed;
    }
    const std::string text = clip;
    // The call waits for the body but drops its result. Any clip that is not null gives kOrvoOk,
    // even when there is no media engine to stop.
    core_.invokeOnEngine([this, text] { return stopRecordingVoiceClip_i(text); });
    return kOrvoOk;
}

int VoiceClips::stopRecordingVoiceClip_i(const std::string& clip) {
    assert(core_.onEngineThread());
    if (IMediaEngine* media = core_.mediaEngine())
        media->stopRecordingVoiceClip(clip.c_str());
    return kOrvoOk;
}

// kOrvoOk says only that the request was taken. The text arrives later through
// onTranslateWavFileToTextResult, and without a transfer client that callback does not come.
int VoiceClips::translateWavFileToText(const char* wavPath) {
    // A null path is refused here: nothing would be uploaded and no answer could name it.
    if (!wavPath)
        return kOrvoOk;
    core_.postToEngine([this, path = std::string(wavPath)] { translateWavFileToText_i(path); });
    return kOrvoOk;
}

void VoiceClips::translateWavFileToText_i(const std::string& wavPath) {
    assert(core_.onEngineThread());
    HttpTransferClient* client = core_.transferClient();
    if (!client) {
        ORVO_LOG_LINE(kSdkLogWarning)
            << "[invoke] OrvoEngineImpl::translateWavFileToText without a transfer client, path: "
            << wavPath;
        return;
    }
    const int32_t id = ++speechRequestCounter_;
    // The path is noted before the upload starts, so the entry is there whenever the result comes
    // in. The upload carries the same id, which is all that links the two.
    pendingSpeechRequests_[id] = wavPath;
    client->uploadFile(static_cast<uint32_t>(id), speechUrl(), wavPath, JsonObject());
}

void VoiceClips::onHttpResult(int transferCode, const HttpTransferResult& result) {
    // The result is captured by value because the task may run after the caller's object is gone.
    core_.postToEngine([this, transferCode, result] { onHttpResult_i(transferCode, result); });
}

void VoiceClips::onHttpResult_i(int transferCode, const HttpTransferResult& result) {
    assert(core_.onEngineThread());
    // An id that is not pending is ignored. As the entry is erased below, a second result for the
    // same request ends here and the application is called once.
    auto pending = pendingSpeechRequests_.find(result.requestId);
    if (pending == pendingSpeechRequests_.end())
        return;
    // The path is copied before the erase, which destroys the stored string.
    const std::string wavPath = pending->second;
    pendingSpeechRequests_.erase(pending);
    // The application hears of a failure only through the answer's text (empty when there is
    // none); the log says what went wrong.
    if (transferCode != 0 || result.httpStatus >= kFirstHttpErrorStatus) {
        ORVO_LOG_LINE(kSdkLogWarning)
            << "[callback] OrvoEngineImpl::translateWavFileToText upload failed, code: "
            << transferCode << " status: " << result.httpStatus
            << (result.error.empty() ? "" : " error: ") << result.error << " path: " << wavPath;
    }
    JsonValue answer;
    // The parse result is not looked at, because the lookup below covers a missing field: a body
    // of {"data":"hello"} gives "hello", and {"code":1} gives an empty text.
    parseJson(result.body, answer);
    const JsonObject fields = answer.asObject();
    const auto data = fields.find("data");
    const std::string text = data == fields.end() ? std::string() : data->second.asString();
    // Both pointers refer to local strings, so the handler must copy what it wants to keep after
    // the callback.
    core_.eventHandler().call([&](IOrvoEngineEventHandler* handler) {
        handler->onTranslateWavFileToTextResult(wavPath.c_str(), text.c_str());
    });
}

void VoiceClips::onProgress(uint32_t /*requestId*/, double /*now*/, double /*total*/) {}

} // namespace orvo
