#pragma once

#include "include/IOrvoEngine.h"
#include "platform/avcore/IMediaEngineObserver.h"
#include "platform/avcore/IMediaFrameObserver.h"
#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/CriticalSection.h"
#include "platform/thread/LogSink.h"
#include "platform/thread/TaskCompletion.h"
#include "platform/thread/Thread.h"
#include "room/EventHandlerSlot.h"
#include "room/IChannelOwner.h"
#include "room/INetworkObserver.h"
#include "room/engine/AudioControls.h"
#include "room/engine/AudioEffects.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/Decompressor.h"
#include "room/engine/DefaultChannelForwarders.h"
#include "room/engine/EngineSettings.h"
#include "room/engine/EngineSetup.h"
#include "room/engine/ExternalSources.h"
#include "room/engine/FrameObservers.h"
#include "room/engine/IEngineCore.h"
#include "room/engine/LocalVideoControls.h"
#include "room/engine/MediaEngineHold.h"
#include "room/engine/MediaEngineEvents.h"
#include "room/engine/MediaStatistics.h"
#include "room/engine/NetworkTests.h"
#include "room/engine/RoomMessages.h"
#include "room/engine/RoomServiceForwarders.h"
#include "room/engine/VideoViews.h"
#include "room/engine/VoiceClips.h"
#include "room/engine/VolumeIndication.h"
#include "transport/HttpTransferClient.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvo {

class IAntiKeystoningMgr;
class IChannelTime;
class IMediaEngine;
class ITickSource;
class LogUploader;
class OrvoChannelImpl;
class UdpClientMgr;

// The one engine of the process (createRtcEngine makes it, release has it deleted). The object
// is itself the engine thread "OrvoEngineImplThread". It keeps IOrvoEngine, the observer entry
// points and the routing; each capability lives in a collaborator under room/engine/.
// Names of the bodies, here and in the channels (room/OrvoChannelImpl and room/channel/):
//   name_i         the engine-thread body of a public method or entry point `name`; the public
//                  method runs it directly when called on the engine thread, otherwise invokes it
//                  (the caller waits) or posts it (the call returns at once). Every `_i` body
//                  asserts that it runs on the engine thread.
//   asyncOn<Event> the engine-thread body of a transport observer entry `On<Event>` (reactor
//                  threads), which only copies its arguments and posts it.
//   name_ii        the second half of a channel body, which the network-test channel may
//                  replace while keeping the first half.
//   OnError        the transport's report of a failed signalling session, on a reactor thread;
//                  it is not the application-side onError, which reports to the application's
//                  handler on the engine thread.
// Thread: public methods from any thread; `_i` bodies on the engine thread only; media
// observer callbacks on the media engine's threads, which copy their arguments and post, but
// for the frame callbacks, which run the frame path there (FrameObservers).
// Lifetime: deleted on a thread of its own after the release body ran; never on the engine
// thread, which the destructor stops and waits for.
class OrvoEngineImpl : public IOrvoEngine,
                       public IMediaEngineObserver,
                       public INetworkObserver,
                       public LogSink,
                       public IHttpTransferObserver,
                       public Thread,
                       public IMediaFrameObserver,
                       public IChannelOwner,
                       private IEngineCore {
public:
    OrvoEngineImpl();
    ~OrvoEngineImpl() override;

    // IOrvoEngine: caller kind; runs wholly on the calling thread. Once release was called:
    // 7, and nothing is started (the release would end it).
    int initialize(const InitContext* context) override;
    // Invoked (sync true) or posted (sync false, or from onDecompressResult, where the release
    // ends); deletes the engine afterwards. Before it returns, every handler is detached and a
    // callback running in one on another thread has ended (on the engine thread, but for a
    // result being reported on "decompress_thread"). From this call on, a process exit waits
    // until the deletion has finished, and the engine counts as not initialised. A later call
    // while the first release is under way deletes nothing: with sync true, and not on the
    // engine thread or in onDecompressResult, it waits for the first release's end; otherwise
    // it returns.
    void release(bool sync) override;
    // Invoked; true. From an application thread it also waits for a result still being
    // reported to the replaced handler; from the engine thread it does not (that report may
    // wait for the engine thread), so the replaced handler may then still be in its
    // onDecompressResult.
    bool registerEventHandler(IOrvoEngineEventHandler* handler) override;
    bool unregisterEventHandler() override;
    // Caller kind, any state: 0.
    int reservedOperation() override;
    // Caller kind, any state: 4.
    int notSupportedA(int value) override;
    int notSupportedB(int value) override;
    int notSupportedC(int value) override;

    // The engine's own error report: logs, then raises onError on the engine thread. Any thread.
    void onError(int code, const std::string& message) override;

    // IMediaEngineObserver (media threads): copy and post. On the engine thread the report
    // goes to the channel of that id (the default channel's id for the second), which routes
    // it to its handler; without such a channel it is only logged.
    void onError(const char* channelId, int code, const char* message) override;
    void onDefaultChannelError(int code, const char* message) override;

    // The endpoints chosen so far (by the constructor and the "server" parameter).
    // Thread: the one that calls initialize.
    const std::string& logUrlBase() const { return setup_.logUrlBase(); }
    const std::string& udpHost() const { return setup_.udpHost(); }
    const std::string& apiHost() const { return setup_.apiHost(); }
    bool isInitialized() const override { return initialized_.load(); }
    bool releaseStarted() const override { return releaseStarted_.load(); }
    const LogUploader* logUploader() const { return logUploader_; }
    const std::string& versionBanner() const { return versionBanner_; }
    std::string decompressThreadName() const { return decompressor_.threadName(); }
    // Runs on the calling thread. Whether the volume indication's timer runs.
    bool volumeIndicationRunning() const { return volumeIndication_.isRunning(); }

    // ---- Test seams; each only before initialize, on the thread that calls it. ----
    // The clock, pause and timers that every channel created afterwards runs on; null is the
    // real one. Must outlive the engine.
    void setChannelTimeForTest(IChannelTime* time);
    // The settings of the transfer client initialize makes (a test's trusted CA), and the
    // speech-to-text address the voice clips are uploaded to.
    void setTransferForTest(HttpTransferClient::Settings settings, std::string speechUrl);
    // Re-makes the transport on this tick (the message sessions' heartbeats, silence limit and
    // resends); the tick must outlive the engine.
    void setTransportTickForTest(ITickSource* tick);
    // The channel map, for tests that read what channels made from now on are handed.
    ChannelMap& channelMapForTest() { return channels_; }
    // The role channels made from now on are handed.
    int32_t clientRoleForTest() const { return settings_.clientRole(); }

    // ---- Channels. ----
    // Caller kind: checks the id, then finds or creates the channel and hands it the engine's
    // context. Null after an onError report. The pointer carries no reference of its own; the
    // application ends it with release(), also when it is or becomes the default channel.
    IOrvoChannel* createChannel(const char* channelId) override;
    // Invoked: creates the default channel and joins it. 0 (also when the channel id is
    // refused), -1 for an empty id, 7 not initialised, 16 a default channel exists.
    int joinChannel(const char* token, const char* channelId, const char* info, const char* uid,
                    const JoinChannelOptions* options) override;
    // Caller kind: the same with the client-type flags; the media engine is not started.
    int joinChannelEx(const char* token, const char* channelId, const char* info, const char* uid,
                      bool cdnLivePusher, bool localRecorder, bool cloudMediaSource) override;
    // Posted: leaves and releases the default channel (one the application holds from
    // createChannel only leaves); 0.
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

    // IChannelOwner (engine thread).
    void removeChannel(const std::string& channelId, const IOrvoChannel* channel) override;
    void setEvictedChannelAside(const std::string& channelId,
                                const IOrvoChannel* channel) override;
    void leaveDefaultChannel() override;
    void applyDeviceRelatedConfig(const std::string& channelId, const std::string& type,
                                  const std::string& value) override;
    void applyDevConfigs(std::vector<std::string> configs) override;

    // ---- Engine-wide settings (EngineSettings). ----
    int setChannelProfile(int profile) override;
    int setClientRole(int role) override;
    int getValidWindowList(WindowInfo** list, int* count, int flag) override;
    int destroyValidWindowList(WindowInfo* list) override;
    void setDeviceInfo(const char* sdkType, const char* sdkVersion, const char* osVersion,
                       const char* deviceManufacturer, const char* deviceModel, const char* cpuModel,
                       const char* cpuArchitecture, const char* text8, const char* text9,
                       const char* bundleId) override;

    // ---- Zip extraction, network changes and the thread platform's log lines. ----
    // The extraction runs on the Decompressor's thread, "decompress_thread".
    void decompress(const char* zipPath, const char* destDir) override;
    // INetworkObserver (any thread): logs the change for the default channel on the engine
    // thread; without a default channel nothing happens.
    void onNetworkAlive(bool alive) override;
    // LogSink (any thread): writes the line, without its line break, into the log.
    void OnLogMessage(const std::string& message) override;

    // ---- IMediaEngineObserver (media threads; MediaEngineEvents): copy and post to the channel
    // concerned or the application. onFirstRemoteVideoFrame reaches the channel before it
    // returns; the publish requests run the engine's own publish and unPublish.
    void onFirstLocalVideoFrame(int width, int height, const char* sourceId, bool flag) override;
    void onFirstRemoteVideoFrame(const char* channelId, const char* uid, const char* text3,
                                 const char* mediaTypeName, const char* streamId, int width,
                                 int height) override;
    void onLocalVideoStateChanged(int state, int error, const char* deviceId) override;
    void onRemoteVideoStateChanged(const char* channelId, const char* uid, const char* type,
                                   const char* connectionId, int state, int reason) override;
    void onAudioDeviceVolumeChanged(int deviceType, int volume, bool muted) override;
    void onLocalVideoSizeChange(const char* sourceId, int width, int height) override;
    void onRemoteVideoSizeChange(const char* channelId, const char* uid,
                                 const char* mediaTypeName, const char* connectionId, int width,
                                 int height) override;
    void onFirstLocalAudioFrame() override;
    void onFirstRemoteAudioFrame(const char* channelId, const char* uid) override;
    void onStreamMessage(const char* channelId, const char* text2, const char* text3, int value,
                         const char* data, int length) override;
    void onLocalAudioStateChanged(int state, int error) override;
    void onRemoteAudioStateChanged(const char* channelId, const char* connectionId,
                                   const char* uid, int state, int reason, int value) override;
    void onNetworkQuality(const char* channelId, const char* id, const char* connectionId,
                          int quality1, int quality2, int deliver) override;
    void onVideoDeviceStateChanged(const char* deviceId, int state) override;
    void onAudioDeviceStateChanged(const char* deviceId, int deviceType, int state) override;
    void onMovieStateChanged(const char* channelId, const char* movie, const char* text,
                             int state, int reason) override;
    void onMoviePublish(const char* channelId, const char* connectionId, const char* movieKey,
                        bool publish, const char* streamInfo) override;
    void onMovieFinish(const char* channelId, const char* movieKey) override;
    void onOfferGenerated(const char* channelId, const char* connectionId, int direction,
                          const char* sdp) override;
    void onIceCandidate(const char* channelId, const char* connectionId, int direction,
                        const char* candidate, const char* sdpMid, int sdpMLineIndex) override;
    void onIceStatusChanged(const char* channelId, const char* connectionId, int state) override;
    void onConnectionStatusChanged(const char* channelId, const char* connectionId,
                                   int status) override;
    void onMovieProgress(const char* channelId, const char* movie, int value1, int value2,
                         int value3, int value4) override;
    void onAVFileFromLibraryStatus(const char* channelId, const char* uid, const char* sourceId,
                                   const char* connectionId, int status) override;
    void onAudioEffectFinish(const char* channelId, int soundId) override;
    void OnRenegotiationNeeded(const char* channelId, const char* connectionId) override;
    void OnSharedWindowClosed(const char* channelId, WindowId windowId) override;
    void onMicRecordingFile(const char* text1, const char* text2, int value1,
                            int value2) override;
    // A media thread asks for the source to be published or withdrawn: the public publish and
    // unPublish only check and post, so the media thread never waits for the engine thread,
    // which may itself be waiting for that media thread (a stop, a destroy).
    int onPublishRequest(const char* sourceId) override;
    int onUnpublishRequest(const char* sourceId) override;

    // ---- Local video controls (LocalVideoControls). ----
    int getDeviceManager(int type, void** manager) override;
    int enableVideo() override;
    int disableVideo() override;
    int enableLocalVideo(bool enabled, const char* sourceId) override;
    int muteLocalVideoStream(bool mute, const char* sourceId) override;
    int setCameraFlipMode(bool horizontalFlip, bool verticalFlip, const char* sourceId) override;
    int correctCameraKeystoning(float fromX, float fromY, float toX, float toY,
                                const char* sourceId) override;
    int resetCameraKeystoning(const char* sourceId) override;
    int setBeautyEffectOptions(bool enabled, const BeautyOptions* options,
                               const char* sourceId) override;
    int setVideoEffectOptions(bool enabled, const VideoEffectOptions* options,
                              const char* sourceId) override;
    int setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                     const char* sourceId) override;

    // ---- Video views (VideoViews). ----
    int setupLocalVideo(const VideoCanvas* canvas) override;
    int startPreview(const char* sourceId) override;
    int stopPreview(const char* sourceId) override;
    int setupRemoteVideo(const char* streamId, view_t view) override;
    int setupRemoteVideoWithUserID(const char* userId, view_t view) override;
    int setLocalRenderMode(int renderMode, int mirrorMode) override;
    int setRemoteRenderMode(const char* target, int renderMode, int mirrorMode) override;
    int enableDualStreamMode(bool enabled) override;
    int setRemoteVideoStreamType(const char* uid, int streamType) override;
    int setRemoteDefaultVideoStreamType(int streamType) override;
    int setChannelOptionA(int value) override;
    int setChannelOptionB(int value) override;

    // ---- Audio controls (AudioControls). ----
    int enableAudio() override;
    int disableAudio() override;
    int enableLocalAudio(bool enabled) override;
    int muteLocalAudioStream(bool mute) override;
    bool isLocalAudioMuted() override;
    int muteAllRemoteAudioStreams(bool mute) override;
    int muteRemoteAudioStream(const char* uid, bool mute) override;
    int muteAllRemoteVideoStreams(bool mute) override;
    int muteRemoteVideoStream(const char* uid, bool mute) override;
    int muteRemoteVideoByStream(const char* streamId, bool mute) override;
    void enablePPAPI(bool enabled) override;
    int adjustRecordingSignalVolume(int volume) override;
    int adjustPlaybackSignalVolume(int volume) override;
    int adjustUserPlaybackSignalVolume(const char* uid, int volume) override;
    int setPlaybackFaderGain(float gain) override;

    // ---- Forwarders to the default channel (DefaultChannelForwarders). ----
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
    int startScreenCaptureByDisplayId(uint32_t displayId,
                                      const ScreenCaptureParameters* parameters) override;
    int startScreenCaptureByWindowId(WindowId windowId,
                                     const ScreenCaptureParameters* parameters) override;
    void addExtWindowID(WindowId windowId) override;
    void removeExtWindowID(WindowId windowId) override;
    int stopScreenCapture() override;
    int renewToken(const char* token) override;
    int subscribe(const char* connectionId) override;
    int unsubscribe(const char* connectionId) override;
    int publish(const char* sourceId) override;
    int unPublish(const char* sourceId) override;
    int setPublishStreamInfo(const char* info, const char* sourceId) override;
    void addClientLog(int level, const char* message, const char* file, int line) override;

    // ---- Room services of the default channel (RoomServiceForwarders). ----
    int playAVFileFromLibrary(const char* url, const char* streamInfo) override;
    int unplayAVFileFromLibrary(const char* url) override;
    void seekAVFileFromLibrary(const char* url, uint64_t position) override;
    void pauseAVFileFromLibrary(const char* url, bool pause) override;
    int startServerRecord(int recordType, int convert, int layout) override;
    int stopServerRecord() override;
    int pauseServerRecord() override;
    int resumeServerRecord() override;
    int joinOtherChannel(const char* channelId, const char* optionsJson) override;
    int leaveOtherChannel(const char* optionsJson) override;
    int setAVFileFromLibraryToID(const char* url, const char* toID, const char* userId) override;
    int setPublishToID(const char* sourceId, const char* toID) override;
    int sendSassMsg2Server(const char* firstJson, const char* secondJson) override;
    int publishWithToID(const char* sourceId, const char* toID) override;
    int addPublishStreamUrl(const char* url) override;
    int removePublishStreamUrl(const char* url) override;
    int setLiveTranscoding(const LiveTranscoding* settings) override;
    int setLiveTranscodingJson(const char* json) override;
    int startChannelMediaRelay(const ChannelMediaRelayConfiguration* config) override;
    int updateChannelMediaRelay(const ChannelMediaRelayConfiguration* config) override;
    int startChannelMediaRelayJson(const char* json) override;
    int updateChannelMediaRelayJson(const char* json) override;
    int stopChannelMediaRelay() override;
    int startSpeakerCaptureWhileSharing() override;
    int stopSpeakerCaptureWhileSharing() override;

    // ---- External sources (ExternalSources). ----
    int addExternalVideoSource(const char* sourceId) override;
    int deleteExternalVideoSource(const char* sourceId) override;
    int pushFrame(const char* sourceId, VideoFrame* frame, int value1, int value2) override;
    int setExternalAudioSource(int sampleRate, int channels) override;
    int setExternalAudioSink(int sampleRate, int channels) override;
    int pushAudioFrame(void* samples, void* format, int value) override;
    int pullAudioFrame(void* samples, void* format) override;
    int setRecordingAudioFrameParameters(int sampleRate, int channels, int samplesPerCall) override;
    int setPlaybackAudioFrameParameters(int sampleRate, int channels, int samplesPerCall) override;

    // ---- Network tests (NetworkTests). ----
    int startEchoTest(int intervalInSeconds) override;
    int stopEchoTest() override;
    int startLastmileProbeTest(const LastmileProbeConfig* config) override;
    int stopLastmileProbeTest() override;

    // ---- Audio and voice effects (AudioEffects). ----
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
    int setAudioQuality(int quality) override;
    int setLocalVoicePitch(double pitch) override;
    int setLocalVoiceEqualization(int bandFrequency, int gain) override;
    int setLocalVoiceReverb(int reverbType, double value) override;
    int setAudioEffectPreset(int preset) override;
    int enableDeepLearningDenoise(bool enabled) override;
    int enableSoundPositionIndication(bool enabled) override;
    int setRemoteVoicePosition(const char* uid, double pan, double gain) override;

    // ---- Frame and packet observers (FrameObservers). ----
    int registerAudioFrameObserver(IAudioFrameObserver* observer) override;
    int unRegisterAudioFrameObserver(IAudioFrameObserver* observer) override;
    int unRegisterAllAudioFrameObservers() override;
    int registerVideoFrameObserver(IVideoFrameObserver* observer, bool wantRgb) override;
    int unRegisterVideoFrameObserver(IVideoFrameObserver* observer) override;
    int unRegisterAllVideoFrameObservers() override;
    int registerPacketObserver(IPacketObserver* observer, bool wantRgb) override;
    int unRegisterPacketObserver(IPacketObserver* observer) override;
    int unRegisterAllPacketObservers() override;
    void onLocalAudioFrame(AudioFrame* frame) override;
    void onProcessAudioFrame(const char* channelId, const char* uid, int value,
                             AudioFrame* frame) override;
    void onLocalVideoFrame(VideoFrame* frame, const char* sourceId, bool flag) override;
    void onRemoteVideoFrame(const char* channelId, const char* uid, const char* extra,
                            const char* streamTypeName, int value, VideoFrame* frame) override;
    // IMediaEngineObserver (a media thread): the playback gain stage, then the observers.
    void onPlayoutAudioFrame(AudioFrame* frame) override;

    // ---- Statistics (MediaStatistics): IMediaEngineObserver, media threads; copy and post. ----
    void onLocalVideoStats(const char* channelId, const char* text2, const char* text3,
                           const LocalVideoStats* stats, int value1, int value2,
                           const char* text4) override;
    void onRemoteVideoStats(const char* channelId, const char* text2, const char* text3,
                            const char* text4, const RemoteVideoStats* stats, int value) override;
    void onLocalAudioStats(const char* channelId, const LocalAudioStats* stats,
                           int value) override;
    void onRemoteAudioStats(const char* channelId, const RemoteAudioStats* stats) override;
    void onRtcStats(const char* channelId) override;

    // ---- Voice clips and speech to text (VoiceClips). ----
    int startRecordingVoiceClip(const char* filePath, int seconds, int type) override;
    int stopRecordingVoiceClip(const char* clip) override;
    int translateWavFileToText(const char* wavPath) override;
    void onHttpResult(int transferCode, const HttpTransferResult& result) override;
    void onProgress(uint32_t requestId, double now, double total) override;

    // ---- Room messages (RoomMessages). ----
    int setProperty(const char* id, const char* toID, const char* propertiesJson) override;
    int sendChatMsg(const char* toID, const char* msg, const char* extraDataJson) override;
    int pubMsg(const char* name, const char* id, const char* toID, const char* dataJson,
               const char* associatedUserID, const char* associatedMsgID, bool save,
               const char* extraDataJson) override;
    int delMsg(const char* name, const char* id, const char* toID) override;
    int delMsg2(const char* name, const char* id, const char* toID, const char* dataJson) override;
    int sendCustomMessage(const char* name, const char* dataJson) override;
    int evictUser(const char* id, int reason) override;
    int setSignalServerTranslateLanguage(const char* id, const char* language) override;
    int setFromTranslateLanguage(const char* msg, const char* language) override;
    int eventReport(const char* eventJson) override;
    int mediaEngineExtension(int value1, int value2) override;

    // ---- Volume indication (VolumeIndication). ----
    int enableAudioVolumeIndication(int interval, int reserved, bool flag) override;

private:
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

    // createChannel's body; forApplication: the application is handed the channel and ends it.
    IOrvoChannel* makeChannel(const char* channelId, bool forApplication);
    // done runs once every channel is idle and the engine is released.
    void release_i(bool bDelete, std::function<void()> done);
    // The release's front part: detaches every handler of the engine and its channels and
    // waits for a channel's callback running on another thread. Calling thread of release.
    void dropHandlers();
    // The release's end once no call is inside the media engine any more (null: there was
    // none): destroys it, lets go of the transfer client and the handler, has the engine deleted.
    void endRelease_i(IMediaEngine* media, const std::function<void()>& done);
    // answer gets the result, later when the default channel was in its leave's pause.
    void joinChannel_i(const std::string& token, const std::string& channelId,
                       const std::string& info, const std::string& uid,
                       const JoinChannelOptions& options, std::function<void(int)> answer);
    void leaveChannel_i();
    void onNetworkAlive_i(bool alive);
    // Returns once no result is being reported to a replaced handler on "decompress_thread";
    // at once on the engine thread and on that thread.
    void waitForDecompressResult();
    // The log line of an engine error report.
    void logError(int code, const std::string& message);
    // What every channel made by the engine is handed (without the bundle id). Any thread.
    ChannelContext channelContext();
    void onError_i(int code, const std::string& message);
    void onError_i(const std::string& channelId, int code, const std::string& message);

    // IEngineCore.
    ChannelMap& channels() override { return channels_; }
    IMediaEngine* mediaEngine() const override { return mediaEngine_.current(); }
    MediaEngineHold& mediaHold() override { return mediaEngine_; }
    IAntiKeystoningMgr* keystoningMgr() const override { return keystoningMgr_; }
    IOrvoEngine& publicEngine() override { return *this; }
    EventHandlerSlot<IOrvoEngineEventHandler>& eventHandler() override { return eventHandler_; }
    bool onEngineThread() const override { return IsCurrent(); }
    int invokeOnEngine(std::function<int()> body) override;
    void postToEngine(std::function<void()> body) override;
    HttpTransferClient* transferClient() override { return transferClient_; }
    IChannelTime& time() override;
    LogUploader* clientLogUploader() override { return logUploader_; }

    EventHandlerSlot<IOrvoEngineEventHandler> eventHandler_;
    Decompressor decompressor_;  // after the slot it reports to
    MediaEngineHold mediaEngine_;
    std::shared_ptr<AsyncInvoker> asyncInvoker_;
    std::atomic<bool> initialized_{false};
    std::atomic<bool> releaseStarted_{false};  // set by the first release, never cleared
    TaskCompletion<int> releaseEnd_;  // finished once the first release has ended
    EngineSetup setup_;
    EngineSettings settings_;
    std::string versionBanner_;
    LogUploader* logUploader_ = nullptr;
    IAntiKeystoningMgr* keystoningMgr_ = nullptr;
    UdpClientMgr* udpClientMgr_ = nullptr;  // holds one reference; null when it cannot be made
    bool timerThreadKept_ = false;  // the shared timer thread runs while the engine lives
    ChannelMap channels_;
    LocalVideoControls localVideo_{*this};
    MediaEngineEvents mediaEvents_{*this, localVideo_};
    VideoViews videoViews_{*this};
    AudioControls audio_{*this};
    DefaultChannelForwarders forwarders_{*this};
    RoomServiceForwarders roomServices_{*this};
    FrameObservers frameObservers_{*this, audio_.recordingStage(), audio_.playbackStage()};
    ExternalSources externalSources_{*this, frameObservers_};
    MediaStatistics statistics_{*this};
    NetworkTests networkTests_{*this, *this, [this] { return channelContext(); }};
    AudioEffects audioEffects_{*this};
    VoiceClips voiceClips_{*this};
    RoomMessages roomMessages_{channels_, mediaEngine_};
    VolumeIndication volumeIndication_{*this};
    HttpTransferClient* transferClient_ = nullptr;  // holds one reference
    std::unique_ptr<HttpTransferClient::Settings> transferSettings_;  // null: the defaults
};

} // namespace orvo
