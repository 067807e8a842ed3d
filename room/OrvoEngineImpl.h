#pragma once

#include "include/IOrvoEngine.h"
#include "platform/avcore/IMediaEngineObserver.h"
#include "platform/avcore/IMediaFrameObserver.h"
#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/CriticalSection.h"
#include "platform/thread/LogSink.h"
#include "platform/thread/Thread.h"
#include "room/EventHandlerSlot.h"
#include "room/IChannelOwner.h"
#include "room/INetworkObserver.h"
#include "room/SdkClientInfo.h"
#include "transport/HttpTransferClient.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvo {

class IAntiKeystoningMgr;
class IAudioFader;
class IMediaEngine;
class LogUploader;
class OrvoChannelImpl;
class UdpClientMgr;

// The one engine of the process (createRtcEngine makes it, release has it deleted). The object
// is itself the engine thread "OrvoEngineImplThread": public methods run their `_i` bodies
// there, directly when called on it, otherwise invoked (the caller waits) or posted (the call
// returns at once). Every application callback but the frame observers runs on it.
// Thread: public methods from any thread; `_i` bodies on the engine thread only; media
// observer callbacks on the media engine's threads, which copy their arguments and post.
// Lifetime: deleted on a thread of its own after the release body ran; never on the engine
// thread, which the destructor stops and waits for.
class OrvoEngineImpl : public IOrvoEngine,
                       public IMediaEngineObserver,
                       public INetworkObserver,
                       public LogSink,
                       public IHttpTransferObserver,
                       public Thread,
                       public IMediaFrameObserver,
                       public IChannelOwner {
public:
    // Results of the operations that are declared but not built yet.
    static constexpr int kNotYetBuilt = -1;

    OrvoEngineImpl();
    ~OrvoEngineImpl() override;

    // IOrvoEngine: caller kind; runs wholly on the calling thread.
    int initialize(const InitContext* context) override;
    // Invoked (sync true) or posted (sync false); deletes the engine afterwards. From this call
    // on, a process exit waits until the deletion has finished.
    void release(bool sync) override;
    // Invoked; true.
    bool registerEventHandler(IOrvoEngineEventHandler* handler) override;
    bool unregisterEventHandler() override;
    // Caller kind, any state: 0.
    int reservedOperation() override;
    // Caller kind, any state: 4.
    int notSupportedA(int value) override;
    int notSupportedB(int value) override;
    int notSupportedC(int value) override;

    // The engine's own error report: logs, then raises onError on the engine thread. Any thread.
    void onError(int code, const std::string& message);

    // IMediaEngineObserver (media threads): copy and post. On the engine thread the report
    // goes to the channel of that id (the default channel's id for the second), which routes
    // it to its handler; without such a channel it is only logged.
    void onError(const char* channelId, int code, const char* message) override;
    void onDefaultChannelError(int code, const char* message) override;

    // The endpoints chosen so far (by the constructor and the "server" parameter).
    // Thread: the one that calls initialize.
    const std::string& logUrlBase() const { return logUrlBase_; }
    const std::string& udpHost() const { return udpHost_; }
    const std::string& apiHost() const { return apiHost_; }
    bool isInitialized() const { return initialized_.load(); }
    const LogUploader* logUploader() const { return logUploader_; }
    const std::string& versionBanner() const { return versionBanner_; }
    std::string decompressThreadName() const { return decompressThread_->name(); }

    // ---- Channels. ----
    // Caller kind (also called on the engine thread by joinChannel): checks the id, then finds
    // or creates the channel and hands it the engine's context. Null after an onError report.
    // The pointer carries no reference of its own; the application ends it with release().
    IOrvoChannel* createChannel(const char* channelId) override;
    // Invoked: creates the default channel and joins it. 0 (also when the channel id is
    // refused), -1 for an empty id, 7 not initialised, 16 a default channel exists.
    int joinChannel(const char* token, const char* channelId, const char* info, const char* uid,
                    const JoinChannelOptions* options) override;
    // Caller kind: the same with the client-type flags; the media engine is not started.
    int joinChannelEx(const char* token, const char* channelId, const char* info, const char* uid,
                      bool cdnLivePusher, bool localRecorder, bool cloudMediaSource) override;
    // Posted: leaves and releases the default channel; 0.
    int leaveChannel() override;
    // Caller kind: the default channel's state, 1 without one.
    int getConnectionState() override;
    // True while a network-test channel is the default channel. Any thread.
    bool isNetworkTesting();
    // Where the reports of channels created from now on go; empty texts: the production
    // client-log service and API host. Lets a loopback run of the whole engine receive them.
    // Any thread.
    void setChannelReportEndpoints(const std::string& logUrlBase, const std::string& apiHost);
    // Caller kind.
    void enableMultiStream(bool enabled) override;
    // Caller kind: the default channel's renewal; -1 without one.
    int renewToken(const char* token) override;

    // IChannelOwner (engine thread).
    void removeChannel(const std::string& channelId) override;
    void leaveDefaultChannel() override;
    void applyDeviceRelatedConfig(const std::string& channelId, const std::string& type,
                                  const std::string& value) override;
    void applyDevConfigs(std::vector<std::string> configs) override;

    // The channel of the id with one reference taken for the caller, or null. Any thread.
    OrvoChannelImpl* getChannelById(const std::string& channelId);
    OrvoChannelImpl* getDefaultChannel();

    // ---- Engine-wide settings (caller kind). ----
    // 7 not initialised; 1 with onError(1, "") while the default channel is joined; else 0.
    // Only channels created afterwards take the profile.
    int setChannelProfile(int profile) override;
    // 7 not initialised; stores the role for the channels created afterwards and hands it to
    // the default channel, whose answer it returns (0 without one).
    int setClientRole(int role) override;
    // This platform has no windows to capture: *list null and *count 0, result 0; 1 for a null
    // list, 7 not initialised.
    int getValidWindowList(WindowInfo** list, int* count, int flag) override;
    // 1 for a null list, 7 not initialised; else frees it, 0.
    int destroyValidWindowList(WindowInfo* list) override;
    // The client description of the channels created afterwards. The rest of the description
    // and the bundle id change only when osVersion, cpuModel and cpuArchitecture are all given;
    // a null text counts as empty. text8 and text9 are not used.
    void setDeviceInfo(const char* sdkType, const char* sdkVersion, const char* osVersion,
                       const char* deviceManufacturer, const char* deviceModel, const char* cpuModel,
                       const char* cpuArchitecture, const char* text8, const char* text9,
                       const char* bundleId) override;

    // ---- Zip extraction, network changes and the thread platform's log lines. ----
    // Posts the extraction to "decompress_thread" and returns at once; extractions run one at a
    // time in call order, each reported by onDecompressResult on that thread.
    void decompress(const char* zipPath, const char* destDir) override;
    // INetworkObserver (any thread): logs the change for the default channel on the engine
    // thread; without a default channel nothing happens.
    void onNetworkAlive(bool alive) override;
    // LogSink (any thread): writes the line, without its line break, into the log.
    void OnLogMessage(const std::string& message) override;

    // ---- Declared, not built yet: each does nothing and answers kNotYetBuilt, false or
    // null. Their behaviour, with the channel map, arrives with later work. ----
    int getDeviceManager(int type, void** manager) override;
    int enableLocalAudio(bool enabled) override;
    int enableVideo() override;
    int disableVideo() override;
    int enableAudio() override;
    int disableAudio() override;
    int setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                     const char* sourceId) override;
    int setLocalRenderMode(int renderMode, int mirrorMode) override;
    int setRemoteRenderMode(const char* target, int renderMode, int mirrorMode) override;
    int setupLocalVideo(const VideoCanvas* canvas) override;
    int startPreview(const char* sourceId) override;
    int stopPreview(const char* sourceId) override;
    int setupRemoteVideo(const char* streamId, view_t view) override;
    int setupRemoteVideoWithUserID(const char* userId, view_t view) override;
    int publish(const char* sourceId) override;
    int unPublish(const char* sourceId) override;
    int subscribe(const char* connectionId) override;
    int unsubscribe(const char* connectionId) override;
    bool isLocalAudioMuted() override;
    int muteLocalAudioStream(bool mute) override;
    int muteAllRemoteAudioStreams(bool mute) override;
    int muteRemoteAudioStream(const char* uid, bool mute) override;
    int muteLocalVideoStream(bool mute, const char* sourceId) override;
    int enableLocalVideo(bool enabled, const char* sourceId) override;
    int setCameraFlipMode(bool horizontalFlip, bool verticalFlip, const char* sourceId) override;
    int correctCameraKeystoning(float fromX, float fromY, float toX, float toY,
                                const char* sourceId) override;
    int resetCameraKeystoning(const char* sourceId) override;
    int setBeautyEffectOptions(bool enabled, const BeautyOptions* options,
                               const char* sourceId) override;
    int setVideoEffectOptions(bool enabled, const VideoEffectOptions* options,
                              const char* sourceId) override;
    int muteAllRemoteVideoStreams(bool mute) override;
    int muteRemoteVideoStream(const char* uid, bool mute) override;
    int muteRemoteVideoByStream(const char* streamId, bool mute) override;
    int enableAudioVolumeIndication(int interval, int reserved, bool flag) override;
    int startPlayMovie(const char* mediafile, bool localOnly, bool loop, bool movieFlag,
                       const char* extraInfo) override;
    int stopPlayMovie(const char* mediafile) override;
    int pausePlayMovie(const char* mediafile) override;
    int getMovieInfo(const char* mediafile, int value1, int value2) override;
    int resumePlayMovie(const char* mediafile) override;
    int64_t getMovieDuration(const char* mediafile) override;
    int64_t getMovieCurrentPosition(const char* mediafile) override;
    int setMoviePosition(const char* mediafile, int64_t position) override;
    int setupLocalMovie(const char* mediafile, view_t view) override;
    int adjustMoviePlayoutVolume(const char* mediafile, int volume) override;
    int adjustRecordingSignalVolume(int volume) override;
    int adjustPlaybackSignalVolume(int volume) override;
    int adjustUserPlaybackSignalVolume(const char* uid, int volume) override;
    int startScreenCaptureByDisplayId(uint32_t displayId,
                                      const ScreenCaptureParameters* parameters) override;
    int startScreenCaptureByWindowId(WindowId windowId,
                                     const ScreenCaptureParameters* parameters) override;
    void addExtWindowID(WindowId windowId) override;
    void removeExtWindowID(WindowId windowId) override;
    int stopScreenCapture() override;
    int registerAudioFrameObserver(IAudioFrameObserver* observer) override;
    int unRegisterAudioFrameObserver(IAudioFrameObserver* observer) override;
    int unRegisterAllAudioFrameObservers() override;
    int registerVideoFrameObserver(IVideoFrameObserver* observer, bool wantRgb) override;
    int unRegisterVideoFrameObserver(IVideoFrameObserver* observer) override;
    int unRegisterAllVideoFrameObservers() override;
    int registerPacketObserver(IPacketObserver* observer, bool wantRgb) override;
    int unRegisterPacketObserver(IPacketObserver* observer) override;
    int unRegisterAllPacketObservers() override;
    int addExternalVideoSource(const char* sourceId) override;
    int deleteExternalVideoSource(const char* sourceId) override;
    int pushFrame(const char* sourceId, VideoFrame* frame, int value1, int value2) override;
    int setExternalAudioSource(int sampleRate, int channels) override;
    int setExternalAudioSink(int sampleRate, int channels) override;
    int pushAudioFrame(void* samples, void* format, int value) override;
    int pullAudioFrame(void* samples, void* format) override;
    int setRecordingAudioFrameParameters(int sampleRate, int channels, int samplesPerCall) override;
    int setPlaybackAudioFrameParameters(int sampleRate, int channels, int samplesPerCall) override;
    int enableDualStreamMode(bool enabled) override;
    int setRemoteVideoStreamType(const char* uid, int streamType) override;
    int setRemoteDefaultVideoStreamType(int streamType) override;
    int setChannelOptionA(int value) override;
    int setChannelOptionB(int value) override;
    int setPublishStreamInfo(const char* info, const char* sourceId) override;
    int addPublishStreamUrl(const char* url) override;
    int removePublishStreamUrl(const char* url) override;
    int setLiveTranscoding(const LiveTranscoding* settings) override;
    int setLiveTranscodingJson(const char* json) override;
    int startEchoTest(int intervalInSeconds) override;
    int stopEchoTest() override;
    int startLastmileProbeTest(const LastmileProbeConfig* config) override;
    int stopLastmileProbeTest() override;
    int startServerRecord(int recordType, int convert, int layout) override;
    int stopServerRecord() override;
    int pauseServerRecord() override;
    int resumeServerRecord() override;
    int setAudioQuality(int quality) override;
    int setLocalVoicePitch(double pitch) override;
    int setLocalVoiceEqualization(int bandFrequency, int gain) override;
    int setLocalVoiceReverb(int reverbType, double value) override;
    int setAudioEffectPreset(int preset) override;
    int enableDeepLearningDenoise(bool enabled) override;
    int enableSoundPositionIndication(bool enabled) override;
    int setRemoteVoicePosition(const char* uid, double pan, double gain) override;
    int getEffectsVolume() override;
    int setEffectsVolume(int volume) override;
    int setVolumeOfEffect(int soundId, int volume) override;
    int playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan,
                   int gain, bool publish, int value1, int value2, int value3, int value4) override;
    int stopEffect(int soundId) override;
    int stopAllEffects() override;
    int preloadEffect(int soundId, const char* filePath) override;
    int unloadEffect(int soundId) override;
    int pauseEffect(int soundId) override;
    int pauseAllEffects() override;
    int resumeEffect(int soundId) override;
    int resumeAllEffects() override;
    int startChannelMediaRelay(const ChannelMediaRelayConfiguration* config) override;
    int updateChannelMediaRelay(const ChannelMediaRelayConfiguration* config) override;
    int stopChannelMediaRelay() override;
    void addClientLog(int level, const char* message, const char* file, int line) override;
    void enablePPAPI(bool enabled) override;
    int playAVFileFromLibrary(const char* url, const char* streamInfo) override;
    int unplayAVFileFromLibrary(const char* url) override;
    void seekAVFileFromLibrary(const char* url, uint64_t position) override;
    void pauseAVFileFromLibrary(const char* url, bool pause) override;
    int joinOtherChannel(const char* channelId, const char* optionsJson) override;
    int leaveOtherChannel(const char* optionsJson) override;
    int setAVFileFromLibraryToID(const char* url, const char* toID, const char* userId) override;
    int setPublishToID(const char* sourceId, const char* toID) override;
    int sendSassMsg2Server(const char* firstJson, const char* secondJson) override;
    int publishWithToID(const char* sourceId, const char* toID) override;
    int startChannelMediaRelayJson(const char* json) override;
    int updateChannelMediaRelayJson(const char* json) override;
    int startSpeakerCaptureWhileSharing() override;
    int stopSpeakerCaptureWhileSharing() override;
    int startRecordingVoiceClip(const char* filePath, int seconds, int type) override;
    int stopRecordingVoiceClip(const char* clip) override;
    int translateWavFileToText(const char* wavPath) override;
    int eventReport(const char* eventJson) override;
    int mediaEngineExtension(int value1, int value2) override;
    int setProperty(const char* id, const char* toID, const char* propertiesJson) override;
    int sendChatMsg(const char* toID, const char* msg, const char* extraDataJson) override;
    int pubMsg(const char* name, const char* id, const char* toID, const char* dataJson,
               const char* associatedUserID, const char* associatedMsgID, bool save,
               const char* extraDataJson) override;
    int delMsg(const char* name, const char* id, const char* toID) override;
    int delMsg2(const char* name, const char* id, const char* toID, const char* dataJson) override;
    int sendCustomMessage(const char* name, const char* dataJson) override;
    int evictUser(const char* id, int reason) override;
    int setPlaybackFaderGain(float gain) override;
    int setSignalServerTranslateLanguage(const char* toID, const char* language) override;
    int setFromTranslateLanguage(const char* msg, const char* language) override;

    // IHttpTransferObserver (transfer task threads): answers of uploads the engine did not
    // start itself are dropped.
    void onHttpResult(int transferCode, const HttpTransferResult& result) override;
    void onProgress(uint32_t requestId, double now, double total) override;
    // IMediaEngineObserver operations without a default.
    void onIceStatusChanged(const char* channelId, const char* connectionId, int state) override;
    int onPublishRequest(const char* sourceId) override;
    int onUnpublishRequest(const char* sourceId) override;
    // IMediaFrameObserver.
    void onLocalAudioFrame(AudioFrame* frame) override;
    void onProcessAudioFrame(const char* channelId, const char* uid, int value,
                             AudioFrame* frame) override;
    void onLocalVideoFrame(VideoFrame* frame, const char* sourceId, bool flag) override;
    void onRemoteVideoFrame(const char* channelId, const char* uid, const char* extra,
                            const char* streamTypeName, int value, VideoFrame* frame) override;

private:
    struct PacketObserverEntry {
        IPacketObserver* observer;
        bool wantRgb;
    };

    // Runs body on the engine thread and waits; directly when already there.
    template <class Body>
    auto invoke(Body&& body) -> decltype(body()) {
        return Invoke(std::forward<Body>(body));
    }
    // Runs body on the engine thread without waiting; directly when already there. Dropped
    // once the engine thread has stopped.
    template <class Body>
    void post(Body&& body) {
        if (IsCurrent()) {
            body();
            return;
        }
        if (std::shared_ptr<AsyncInvoker> invoker = asyncInvoker_)
            invoker->AsyncInvoke(this, std::forward<Body>(body));
    }

    void applyParameters(const char* parameters, std::string& audioLayer,
                         std::string& videoLayer);
    void selectEndpoints(const std::string& server);
    // done (may be null) runs once every channel is idle and the engine is released.
    void release_i(bool bDelete, std::function<void()> done);
    // answer gets the result, later when the default channel was in its leave's pause.
    void joinChannel_i(const std::string& token, const std::string& channelId,
                       const std::string& info, const std::string& uid,
                       const JoinChannelOptions& options, std::function<void(int)> answer);
    void leaveChannel_i();
    void decompress_i(const std::string& zipPath, const std::string& destDir);
    void eraseChannel(const std::string& channelId);
    // Takes every channel out of the map and lets each leave for good; allIdle runs once every
    // leave has run its tail (engine thread).
    void destroyAllChannels(std::function<void()> allIdle);
    // The log line of an engine error report.
    void logError(int code, const std::string& message);
    void onError_i(int code, const std::string& message);
    void onError_i(const std::string& channelId, int code, const std::string& message);

    EventHandlerSlot<IOrvoEngineEventHandler> eventHandler_;
    std::atomic<IMediaEngine*> mediaEngine_{nullptr};
    std::string appId_;
    std::shared_ptr<AsyncInvoker> asyncInvoker_;
    std::unique_ptr<AsyncInvoker> decompressInvoker_;
    std::shared_ptr<Thread> decompressThread_;
    std::atomic<bool> initialized_{false};
    std::string versionBanner_;
    LogUploader* logUploader_ = nullptr;
    std::string bundleId_;
    SdkClientInfo clientInfo_;
    std::atomic<int32_t> channelProfile_{kChannelProfileCommunication};
    std::atomic<int32_t> clientRole_{kClientRoleHost};
    CriticalSection frameObserverLock_;
    std::vector<PacketObserverEntry> packetObservers_;
    std::string logUrlBase_;
    IAntiKeystoningMgr* keystoningMgr_ = nullptr;
    UdpClientMgr* udpClientMgr_ = nullptr;  // holds one reference; null when it cannot be made
    std::string udpHost_;
    std::string apiHost_;
    std::string defaultChannelId_;
    std::map<std::string, OrvoChannelImpl*> channels_;  // one reference each
    CriticalSection channelMapLock_;  // guards channels_, defaultChannelId_, bundleId_,
                                      // clientInfo_ and the two below
    std::string channelReportLogUrlBase_;
    std::string channelReportApiHost_;
    HttpTransferClient* transferClient_ = nullptr;  // holds one reference
    IAudioFader* playbackFader_ = nullptr;
    CriticalSection playbackFaderLock_;
    IAudioFader* recordingFader_ = nullptr;
    CriticalSection recordingFaderLock_;
};

} // namespace orvo
