#pragma once

#include "IAudioFrameObserver.h"
#include "IOrvoChannel.h"
#include "IOrvoEngineEventHandler.h"
#include "IPacketObserver.h"
#include "IVideoFrameObserver.h"
#include "OrvoBase.h"
#include "OrvoExport.h"
#include "OrvoRecords.h"

#include <cstdint>

namespace orvo {

// The argument of IOrvoEngine::initialize.
struct InitContext {
    IOrvoEngineEventHandler* handler = nullptr;  // required
    const char* appId = nullptr;                 // null counts as empty
    // JSON object text with the optional keys "server", "port", "secure", "escapejson",
    // "alayer" and "vlayer"; may be null.
    const char* parameters = nullptr;
    int32_t externalDeviceMode = kExternalDeviceNone;  // ExternalDeviceMode: 0 or 12
};

// The one engine of the process, obtained from createRtcEngine. The order of the operations is
// part of the binary contract with the application; the last one is the destructor.
// Thread: every operation may be called from any application thread, also from inside an event
// callback (it then runs at once on the engine thread). Results are 0 on success and the codes
// of ErrorCode otherwise; operations called before initialize report onError(7) first.
// Lifetime: the engine deletes itself after release(); the application never deletes it and
// must not use it after release().
class ORVO_API IOrvoEngine {
public:
    virtual int initialize(const InitContext* context) = 0;
    // With sync true, returns after the channels and the media engine are gone.
    virtual void release(bool sync) = 0;
    virtual bool registerEventHandler(IOrvoEngineEventHandler* handler) = 0;
    // Does not return while a callback to the old handler runs on another thread.
    virtual bool unregisterEventHandler() = 0;
    virtual void enableMultiStream(bool enabled) = 0;
    // The array comes back through destroyValidWindowList.
    virtual int getValidWindowList(WindowInfo** list, int* count, int flag) = 0;
    virtual int destroyValidWindowList(WindowInfo* list) = 0;
    virtual int joinChannel(const char* token, const char* channelId, const char* info,
                            const char* uid, const JoinChannelOptions* options) = 0;
    virtual int leaveChannel() = 0;
    // A ConnectionState of the default channel.
    virtual int getConnectionState() = 0;
    // type is a DeviceManagerType; *manager receives the media engine's device manager.
    virtual int getDeviceManager(int type, void** manager) = 0;
    virtual int enableLocalAudio(bool enabled) = 0;
    virtual int enableVideo() = 0;
    virtual int disableVideo() = 0;
    virtual int enableAudio() = 0;
    virtual int disableAudio() = 0;
    // A null or empty source id is the default video source (refused while multi-stream is on).
    virtual int setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                             const char* sourceId) = 0;
    virtual int setLocalRenderMode(int renderMode, int mirrorMode) = 0;
    virtual int setRemoteRenderMode(const char* target, int renderMode, int mirrorMode) = 0;
    virtual int setupLocalVideo(const VideoCanvas* canvas) = 0;
    virtual int startPreview(const char* sourceId) = 0;
    virtual int stopPreview(const char* sourceId) = 0;
    virtual int setupRemoteVideo(const char* streamId, view_t view) = 0;
    virtual int setupRemoteVideoWithUserID(const char* userId, view_t view) = 0;
    virtual int publish(const char* sourceId) = 0;
    virtual int unPublish(const char* sourceId) = 0;
    virtual int subscribe(const char* connectionId) = 0;
    virtual int unsubscribe(const char* connectionId) = 0;
    virtual bool isLocalAudioMuted() = 0;
    virtual int muteLocalAudioStream(bool mute) = 0;
    virtual int muteAllRemoteAudioStreams(bool mute) = 0;
    virtual int muteRemoteAudioStream(const char* uid, bool mute) = 0;
    virtual int muteLocalVideoStream(bool mute, const char* sourceId) = 0;
    virtual int enableLocalVideo(bool enabled, const char* sourceId) = 0;
    virtual int setCameraFlipMode(bool horizontalFlip, bool verticalFlip,
                                  const char* sourceId) = 0;
    virtual int correctCameraKeystoning(float fromX, float fromY, float toX, float toY,
                                        const char* sourceId) = 0;
    virtual int resetCameraKeystoning(const char* sourceId) = 0;
    virtual int setBeautyEffectOptions(bool enabled, const BeautyOptions* options,
                                       const char* sourceId) = 0;
    virtual int setVideoEffectOptions(bool enabled, const VideoEffectOptions* options,
                                      const char* sourceId) = 0;
    virtual int muteAllRemoteVideoStreams(bool mute) = 0;
    virtual int muteRemoteVideoStream(const char* uid, bool mute) = 0;
    virtual int muteRemoteVideoByStream(const char* streamId, bool mute) = 0;
    // interval in milliseconds; 0 or less stops the reports.
    virtual int enableAudioVolumeIndication(int interval, int reserved, bool flag) = 0;
    virtual int startPlayMovie(const char* mediafile, bool localOnly, bool loop, bool movieFlag,
                               const char* extraInfo) = 0;
    virtual int stopPlayMovie(const char* mediafile) = 0;
    virtual int pausePlayMovie(const char* mediafile) = 0;
    virtual int getMovieInfo(const char* mediafile, int value1, int value2) = 0;
    virtual int resumePlayMovie(const char* mediafile) = 0;
    virtual int renewToken(const char* token) = 0;
    virtual int64_t getMovieDuration(const char* mediafile) = 0;
    virtual int64_t getMovieCurrentPosition(const char* mediafile) = 0;
    virtual int setMoviePosition(const char* mediafile, int64_t position) = 0;
    virtual int setupLocalMovie(const char* mediafile, view_t view) = 0;
    virtual int adjustMoviePlayoutVolume(const char* mediafile, int volume) = 0;
    // Signal volumes run from 0 to 400 (100 is unchanged); clamped.
    virtual int adjustRecordingSignalVolume(int volume) = 0;
    virtual int adjustPlaybackSignalVolume(int volume) = 0;
    // volume 0 to 100; clamped.
    virtual int adjustUserPlaybackSignalVolume(const char* uid, int volume) = 0;
    virtual int startScreenCaptureByDisplayId(uint32_t displayId,
                                              const ScreenCaptureParameters* parameters) = 0;
    virtual int startScreenCaptureByWindowId(WindowId windowId,
                                             const ScreenCaptureParameters* parameters) = 0;
    virtual void addExtWindowID(WindowId windowId) = 0;
    virtual void removeExtWindowID(WindowId windowId) = 0;
    virtual int stopScreenCapture() = 0;
    virtual int setChannelProfile(int profile) = 0;
    virtual int setClientRole(int role) = 0;
    virtual int registerAudioFrameObserver(IAudioFrameObserver* observer) = 0;
    virtual int unRegisterAudioFrameObserver(IAudioFrameObserver* observer) = 0;
    virtual int unRegisterAllAudioFrameObservers() = 0;
    virtual int registerVideoFrameObserver(IVideoFrameObserver* observer, bool wantRgb) = 0;
    virtual int unRegisterVideoFrameObserver(IVideoFrameObserver* observer) = 0;
    virtual int unRegisterAllVideoFrameObservers() = 0;
    virtual int registerPacketObserver(IPacketObserver* observer, bool wantRgb) = 0;
    virtual int unRegisterPacketObserver(IPacketObserver* observer) = 0;
    virtual int unRegisterAllPacketObservers() = 0;
    virtual int addExternalVideoSource(const char* sourceId) = 0;
    virtual int deleteExternalVideoSource(const char* sourceId) = 0;
    // Runs the video frame observers on the calling thread, then hands the frame to the media
    // engine while the default channel is joined.
    virtual int pushFrame(const char* sourceId, VideoFrame* frame, int value1, int value2) = 0;
    // sampleRate 8000, 16000, 32000, 44100 or 48000; channels 1 or 2.
    virtual int setExternalAudioSource(int sampleRate, int channels) = 0;
    virtual int setExternalAudioSink(int sampleRate, int channels) = 0;
    virtual int pushAudioFrame(void* samples, void* format, int value) = 0;
    virtual int pullAudioFrame(void* samples, void* format) = 0;
    virtual int setRecordingAudioFrameParameters(int sampleRate, int channels,
                                                 int samplesPerCall) = 0;
    virtual int setPlaybackAudioFrameParameters(int sampleRate, int channels,
                                                int samplesPerCall) = 0;
    virtual int enableDualStreamMode(bool enabled) = 0;
    virtual int setRemoteVideoStreamType(const char* uid, int streamType) = 0;
    virtual int setRemoteDefaultVideoStreamType(int streamType) = 0;
    virtual int setChannelOptionA(int value) = 0;
    virtual int setChannelOptionB(int value) = 0;
    virtual int setPublishStreamInfo(const char* info, const char* sourceId) = 0;
    virtual int addPublishStreamUrl(const char* url) = 0;
    virtual int removePublishStreamUrl(const char* url) = 0;
    virtual int setLiveTranscoding(const LiveTranscoding* settings) = 0;
    virtual int setLiveTranscodingJson(const char* json) = 0;
    virtual int startEchoTest(int intervalInSeconds) = 0;
    virtual int stopEchoTest() = 0;
    virtual int startLastmileProbeTest(const LastmileProbeConfig* config) = 0;
    virtual int stopLastmileProbeTest() = 0;
    virtual int startServerRecord(int recordType, int convert, int layout) = 0;
    virtual int stopServerRecord() = 0;
    virtual int pauseServerRecord() = 0;
    virtual int resumeServerRecord() = 0;
    virtual int setAudioQuality(int quality) = 0;
    virtual int setLocalVoicePitch(double pitch) = 0;
    virtual int setLocalVoiceEqualization(int bandFrequency, int gain) = 0;
    virtual int setLocalVoiceReverb(int reverbType, double value) = 0;
    virtual int setAudioEffectPreset(int preset) = 0;
    virtual int enableDeepLearningDenoise(bool enabled) = 0;
    virtual int enableSoundPositionIndication(bool enabled) = 0;
    virtual int setRemoteVoicePosition(const char* uid, double pan, double gain) = 0;
    // Not supported: 4.
    virtual int notSupportedA(int value) = 0;
    virtual int notSupportedB(int value) = 0;
    virtual int getEffectsVolume() = 0;
    virtual int setEffectsVolume(int volume) = 0;
    virtual int setVolumeOfEffect(int soundId, int volume) = 0;
    virtual int playEffect(int soundId, const char* filePath, int loopCount, double pitch,
                           double pan, int gain, bool publish, int value1, int value2, int value3,
                           int value4) = 0;
    virtual int stopEffect(int soundId) = 0;
    virtual int stopAllEffects() = 0;
    virtual int preloadEffect(int soundId, const char* filePath) = 0;
    virtual int unloadEffect(int soundId) = 0;
    virtual int pauseEffect(int soundId) = 0;
    virtual int pauseAllEffects() = 0;
    virtual int resumeEffect(int soundId) = 0;
    virtual int resumeAllEffects() = 0;
    virtual int startChannelMediaRelay(const ChannelMediaRelayConfiguration* config) = 0;
    virtual int updateChannelMediaRelay(const ChannelMediaRelayConfiguration* config) = 0;
    virtual int stopChannelMediaRelay() = 0;
    // Extracts the archive on "decompress_thread"; the outcome arrives as onDecompressResult.
    virtual void decompress(const char* zipPath, const char* destDir) = 0;
    virtual int joinChannelEx(const char* token, const char* channelId, const char* info,
                              const char* uid, bool cdnLivePusher, bool localRecorder,
                              bool cloudMediaSource) = 0;
    // Hands one record to the client-log upload, not to the log file.
    virtual void addClientLog(int level, const char* message, const char* file, int line) = 0;
    virtual int reservedOperation() = 0;
    virtual void enablePPAPI(bool enabled) = 0;
    virtual int playAVFileFromLibrary(const char* url, const char* streamInfo) = 0;
    virtual int unplayAVFileFromLibrary(const char* url) = 0;
    virtual void seekAVFileFromLibrary(const char* url, uint64_t position) = 0;
    virtual void pauseAVFileFromLibrary(const char* url, bool pause) = 0;
    // Changes what channels made afterwards tell the servers about this client.
    virtual void setDeviceInfo(const char* sdkType, const char* sdkVersion, const char* osVersion,
                               const char* deviceManufacturer, const char* deviceModel,
                               const char* cpuModel, const char* cpuArchitecture,
                               const char* text8, const char* text9, const char* bundleId) = 0;
    virtual int joinOtherChannel(const char* channelId, const char* optionsJson) = 0;
    virtual int leaveOtherChannel(const char* optionsJson) = 0;
    virtual int setAVFileFromLibraryToID(const char* url, const char* toID,
                                         const char* userId) = 0;
    virtual int setPublishToID(const char* sourceId, const char* toID) = 0;
    virtual int sendSassMsg2Server(const char* firstJson, const char* secondJson) = 0;
    virtual int publishWithToID(const char* sourceId, const char* toID) = 0;
    virtual int startChannelMediaRelayJson(const char* json) = 0;
    virtual int updateChannelMediaRelayJson(const char* json) = 0;
    virtual int notSupportedC(int value) = 0;
    virtual int startSpeakerCaptureWhileSharing() = 0;
    virtual int stopSpeakerCaptureWhileSharing() = 0;
    // A channel of its own, reporting to its own handler; null when refused (see onError).
    virtual IOrvoChannel* createChannel(const char* channelId) = 0;
    virtual int startRecordingVoiceClip(const char* filePath, int seconds, int type) = 0;
    virtual int stopRecordingVoiceClip(const char* clip) = 0;
    // The text arrives as onTranslateWavFileToTextResult.
    virtual int translateWavFileToText(const char* wavPath) = 0;
    virtual int eventReport(const char* eventJson) = 0;
    virtual int mediaEngineExtension(int value1, int value2) = 0;
    // Room messages of the default channel; JSON arguments are JSON texts.
    virtual int setProperty(const char* id, const char* toID, const char* propertiesJson) = 0;
    virtual int sendChatMsg(const char* toID, const char* msg, const char* extraDataJson) = 0;
    virtual int pubMsg(const char* name, const char* id, const char* toID, const char* dataJson,
                       const char* associatedUserID, const char* associatedMsgID, bool save,
                       const char* extraDataJson) = 0;
    virtual int delMsg(const char* name, const char* id, const char* toID) = 0;
    virtual int delMsg2(const char* name, const char* id, const char* toID,
                        const char* dataJson) = 0;
    virtual int sendCustomMessage(const char* name, const char* dataJson) = 0;
    virtual int evictUser(const char* id, int reason) = 0;
    // gain 1.0 is unchanged; not clamped.
    virtual int setPlaybackFaderGain(float gain) = 0;
    virtual int setSignalServerTranslateLanguage(const char* toID, const char* language) = 0;
    virtual int setFromTranslateLanguage(const char* msg, const char* language) = 0;

protected:
    // The engine deletes itself after release(); never delete it through this interface.
    virtual ~IOrvoEngine() = default;
};

} // namespace orvo
