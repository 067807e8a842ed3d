#pragma once

#include "include/OrvoRecords.h"
#include "room/engine/LocalStreamRules.h"

#include <cstdint>
#include <string>

namespace orvo {

class IEngineCore;

// The engine's local video controls: the video module, local sources, camera geometry through
// the keystoning manager, and the encoder settings. Every public method fails the same way:
// -1 (with onError(7, "") where it checks the initialised flag) before initialize, without a
// media engine or keystoning manager it needs, or for an empty source id under multi-stream.
// Thread: public methods on the calling thread (enableVideo and disableVideo wait for the
// engine thread; the mute, enable and encoder bodies are posted to it).
class LocalVideoControls {
public:
    explicit LocalVideoControls(IEngineCore& core) : core_(core), sources_(core) {}

    // Type 1 the audio, type 2 the video device manager into *manager; -1 for other types or
    // a null manager address.
    int getDeviceManager(int type, void** manager);
    // The media engine's answer.
    int enableVideo();
    // 0 once the media engine was asked, whatever it answered.
    int disableVideo();
    // 0 once posted; the body mutes (or unmutes) the source's stream first.
    int enableLocalVideo(bool enabled, const char* sourceId);
    int muteLocalVideoStream(bool mute, const char* sourceId);
    // The keystoning manager's answer.
    int setCameraFlipMode(bool horizontalFlip, bool verticalFlip, const char* sourceId);
    int correctCameraKeystoning(float fromX, float fromY, float toX, float toY,
                                const char* sourceId);
    int resetCameraKeystoning(const char* sourceId);
    // A null options record is refused with 2 (invalid argument).
    int setBeautyEffectOptions(bool enabled, const BeautyOptions* options,
                               const char* sourceId);
    int setVideoEffectOptions(bool enabled, const VideoEffectOptions* options,
                              const char* sourceId);
    // 0 once posted (2 for a null record); the channel publishing the source is told only
    // when the media engine took the settings.
    int setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                     const char* sourceId);

    // Engine-thread bodies, also used by the engine's handling of device state changes.
    void muteLocalVideoStream_i(bool mute, const std::string& sourceId);

private:
    void enableLocalVideo_i(bool enabled, const std::string& sourceId);
    void setVideoEncoderConfiguration_i(const VideoEncoderConfiguration& config,
                                        const std::string& sourceId);

    IEngineCore& core_;
    LocalStreamRules sources_;
};

} // namespace orvo
