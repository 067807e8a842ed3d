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

/// The argument of IOrvoEngine::initialize.
struct InitContext {
    IOrvoEngineEventHandler* handler = nullptr;  ///< required
    const char* appId = nullptr;  ///< null counts as empty
    /// JSON object text with the optional keys "server" (the host name or IPv4 address of the
    /// room server, asked on UDP port 3000; without it the built-in endpoints are used), "port",
    /// "secure" and "escapejson" (accepted, no effect), "alayer" and "vlayer" (texts for the
    /// media engine); may be null.
    const char* parameters = nullptr;
    int32_t externalDeviceMode = kExternalDeviceNone;  ///< ExternalDeviceMode: 0 or 12
};

/// The one engine of the process, obtained from createRtcEngine. The order of the operations is
/// part of the binary contract with the application; the last one is the destructor.
/// Thread: every operation may be called from any application thread, also from inside an event
/// callback (it then runs at once on the engine thread). Results are 0 on success and the codes
/// of ErrorCode otherwise. Most operations called before initialize report onError(7); about
/// forty answer without it, among them the queries, the frame-observer and keystoning calls,
/// the settings for later channels and the default channel's room messages.
/// Lifetime: the engine deletes itself after release(); the application never deletes it and
/// must not use it after release().
/// A null or empty source id names the default video source (refused while multi-stream is on);
/// JSON arguments are JSON texts. Each operation's last line says where it runs: on the calling
/// thread, posted to the engine thread, or waiting for the engine thread.
class ORVO_API IOrvoEngine {
public:
    /// Stores the handler and app id, applies the parameters and creates the media engine; 0, -1
    /// for an unsupported device mode, 2 without a handler, 22 when the media engine cannot be
    /// made, 7 once release was called. Runs on the calling thread.
    virtual int initialize(const InitContext* context) = 0;
    /// Leaves every channel, ends the media engine and has the engine deleted; with sync false, or
    /// when called from onDecompressResult, the body is posted and the call returns without
    /// waiting for it. Channels from createChannel end with it: none may be used or released
    /// afterwards. Every frame and packet observer, the engine handler and every channel handler
    /// is dropped before it returns, so none is called later.
    /// A second call while the first release is under way deletes nothing; it waits for the
    /// first one's end under the same rule. Waits for the engine thread.
    virtual void release(bool sync) = 0;
    /// Replaces the engine handler (null removes it); true. Called from an application thread,
    /// it does not return while a callback to the old handler runs on another thread; called from
    /// a callback on the engine thread, an onDecompressResult of the old one may still be running.
    /// Waits for the engine thread.
    virtual bool registerEventHandler(IOrvoEngineEventHandler* handler) = 0;
    /// Removes the engine handler from the engine and its channels, as registerEventHandler does
    /// (the same wait); true. Waits for the engine thread.
    virtual bool unregisterEventHandler() = 0;
    /// Switches multi-stream in the media engine and the default channel.
    /// Runs on the calling thread.
    virtual void enableMultiStream(bool enabled) = 0;
    /// The capturable windows: none on this platform (*list null, *count 0).
    /// Runs on the calling thread.
    virtual int getValidWindowList(WindowInfo** list, int* count, int flag) = 0;
    /// Frees a list of getValidWindowList. Runs on the calling thread.
    virtual int destroyValidWindowList(WindowInfo* list) = 0;
    /// Creates the default channel and starts its join; 0, -1 empty channel id, 7 not
    /// initialised, 16 a default channel exists. A channel id is 1 to 64 ASCII letters or
    /// digits; a uid or token over 1024 bytes or holding ':' (uid only), '&', '=', '?', '#', '%',
    /// '+', whitespace or control characters is refused; both with onError(2). An empty uid gets
    /// a generated one, which onJoinChannelSuccess names. Waits for the engine thread.
    virtual int joinChannel(const char* token, const char* channelId, const char* info,
                            const char* uid, const JoinChannelOptions* options) = 0;
    /// Leaves and releases the default channel; one the application has from createChannel is
    /// only left, the application ends it with its release. 0. onLeaveChannel follows for a
    /// joined channel unless release() overtakes the leave: wait for it before releasing.
    /// Posted to the engine thread; returns at once.
    virtual int leaveChannel() = 0;
    /// The default channel's connection state, 1 without one. Runs on the calling thread.
    virtual int getConnectionState() = 0;
    /// Hands out the media engine's audio (1) or video (2) device manager; -1 with a null
    /// manager when the media engine has none. Runs on the calling thread.
    virtual int getDeviceManager(int type, void** manager) = 0;
    /// Switches the local microphone stream on or off.
    /// Posted to the engine thread; returns at once.
    virtual int enableLocalAudio(bool enabled) = 0;
    /// Switches the media engine's video module on. Waits for the engine thread.
    virtual int enableVideo() = 0;
    /// Switches the media engine's video module off. Waits for the engine thread.
    virtual int disableVideo() = 0;
    /// Switches the media engine's audio module on. Waits for the engine thread.
    virtual int enableAudio() = 0;
    /// Switches the media engine's audio module off. Waits for the engine thread.
    virtual int disableAudio() = 0;
    /// Sets the encoder of a local video source and tells its channel.
    /// Posted to the engine thread; returns at once.
    virtual int setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                             const char* sourceId) = 0;
    /// Sets the render and mirror mode of the local view; needs a joined default channel.
    /// Runs on the calling thread.
    virtual int setLocalRenderMode(int renderMode, int mirrorMode) = 0;
    /// Sets the render mode of a remote view through the default channel.
    /// Runs on the calling thread.
    virtual int setRemoteRenderMode(const char* target, int renderMode, int mirrorMode) = 0;
    /// Hands the local view to the media engine. Posted to the engine thread; returns at once.
    virtual int setupLocalVideo(const VideoCanvas* canvas) = 0;
    /// Starts the local preview of a source while not joined. Waits for the engine thread.
    virtual int startPreview(const char* sourceId) = 0;
    /// Stops the local preview of a source. Waits for the engine thread.
    virtual int stopPreview(const char* sourceId) = 0;
    /// Attaches a view to a remote stream. Waits for the engine thread.
    virtual int setupRemoteVideo(const char* streamId, view_t view) = 0;
    /// Attaches a view to a remote user's video. Waits for the engine thread.
    virtual int setupRemoteVideoWithUserID(const char* userId, view_t view) = 0;
    /// Publishes the camera and microphone of a source in the default channel (one already
    /// published keeps its stream); 0 once the checks passed. Posted to the engine thread;
    /// returns at once.
    virtual int publish(const char* sourceId) = 0;
    /// Unpublishes a source in the default channel; 0 once the checks passed.
    /// Posted to the engine thread; returns at once.
    virtual int unPublish(const char* sourceId) = 0;
    /// Subscribes a remote connection through the default channel; -1 when no stream carries it.
    /// Waits for the engine thread.
    virtual int subscribe(const char* connectionId) = 0;
    /// Unsubscribes a remote connection through the default channel. Waits for the engine thread.
    virtual int unsubscribe(const char* connectionId) = 0;
    /// Whether the local audio is muted (true without a media engine). Runs on the calling thread.
    virtual bool isLocalAudioMuted() = 0;
    /// Mutes or unmutes the local audio stream and tells the channel.
    /// Posted to the engine thread; returns at once.
    virtual int muteLocalAudioStream(bool mute) = 0;
    /// Holds back or lets through all remote audio of the default channel.
    /// Posted to the engine thread; returns at once.
    virtual int muteAllRemoteAudioStreams(bool mute) = 0;
    /// Holds back or lets through one remote user's audio.
    /// Posted to the engine thread; returns at once.
    virtual int muteRemoteAudioStream(const char* uid, bool mute) = 0;
    /// Mutes or unmutes a local video source and tells its channel.
    /// Posted to the engine thread; returns at once.
    virtual int muteLocalVideoStream(bool mute, const char* sourceId) = 0;
    /// Switches a local video source on or off. Posted to the engine thread; returns at once.
    virtual int enableLocalVideo(bool enabled, const char* sourceId) = 0;
    /// Flips a source's camera picture through the keystoning manager. Runs on the calling thread.
    virtual int setCameraFlipMode(bool horizontalFlip, bool verticalFlip,
                                  const char* sourceId) = 0;
    /// Corrects a source's camera keystone through the keystoning manager.
    /// Runs on the calling thread.
    virtual int correctCameraKeystoning(float fromX, float fromY, float toX, float toY,
                                        const char* sourceId) = 0;
    /// Resets a source's keystone correction. Runs on the calling thread.
    virtual int resetCameraKeystoning(const char* sourceId) = 0;
    /// Sets a source's beauty effect through the keystoning manager. Runs on the calling thread.
    virtual int setBeautyEffectOptions(bool enabled, const BeautyOptions* options,
                                       const char* sourceId) = 0;
    /// Sets a source's picture effect through the keystoning manager. Runs on the calling thread.
    virtual int setVideoEffectOptions(bool enabled, const VideoEffectOptions* options,
                                      const char* sourceId) = 0;
    /// Holds back or lets through all remote video of the default channel.
    /// Posted to the engine thread; returns at once.
    virtual int muteAllRemoteVideoStreams(bool mute) = 0;
    /// Holds back or lets through one remote user's video.
    /// Posted to the engine thread; returns at once.
    virtual int muteRemoteVideoStream(const char* uid, bool mute) = 0;
    /// Holds back or lets through one remote video stream.
    /// Posted to the engine thread; returns at once.
    virtual int muteRemoteVideoByStream(const char* streamId, bool mute) = 0;
    /// Starts (interval > 0, milliseconds) or stops the volume reports; reserved is not used.
    /// Waits for the engine thread.
    virtual int enableAudioVolumeIndication(int interval, int reserved, bool flag) = 0;
    /// Plays a media file into the default channel. Waits for the engine thread.
    virtual int startPlayMovie(const char* mediafile, bool localOnly, bool loop, bool movieFlag,
                               const char* extraInfo) = 0;
    /// Stops a media file of the default channel. Waits for the engine thread.
    virtual int stopPlayMovie(const char* mediafile) = 0;
    /// Pauses a media file of the default channel. Posted to the engine thread; returns at once.
    virtual int pausePlayMovie(const char* mediafile) = 0;
    /// Asks the media engine about a media file of the default channel. Runs on the calling thread.
    virtual int getMovieInfo(const char* mediafile, int value1, int value2) = 0;
    /// Resumes a media file of the default channel. Posted to the engine thread; returns at once.
    virtual int resumePlayMovie(const char* mediafile) = 0;
    /// Sends a new token for the default channel; -1 without a default channel, -1 with
    /// onError(2) for a null token. Posted to the engine thread; returns at once.
    virtual int renewToken(const char* token) = 0;
    /// The duration of a media file of the default channel; -1 on refusal.
    /// Runs on the calling thread.
    virtual int64_t getMovieDuration(const char* mediafile) = 0;
    /// The play position of a media file of the default channel; -1 on refusal.
    /// Runs on the calling thread.
    virtual int64_t getMovieCurrentPosition(const char* mediafile) = 0;
    /// Moves the play position of a media file of the default channel. Runs on the calling thread.
    virtual int setMoviePosition(const char* mediafile, int64_t position) = 0;
    /// Attaches a view to a media file of the default channel. Runs on the calling thread.
    virtual int setupLocalMovie(const char* mediafile, view_t view) = 0;
    /// Sets the playout volume of a media file of the default channel. Runs on the calling thread.
    virtual int adjustMoviePlayoutVolume(const char* mediafile, int volume) = 0;
    /// Sets the recording gain (0 to 400, 100 unchanged; clamped). Runs on the calling thread.
    virtual int adjustRecordingSignalVolume(int volume) = 0;
    /// Sets the playback gain (0 to 400, 100 unchanged; clamped). Runs on the calling thread.
    virtual int adjustPlaybackSignalVolume(int volume) = 0;
    /// Sets one remote user's playback volume (0 to 100; clamped) in the default channel.
    /// Waits for the engine thread.
    virtual int adjustUserPlaybackSignalVolume(const char* uid, int volume) = 0;
    /// Shares a display in the default channel. Posted to the engine thread; returns at once.
    virtual int startScreenCaptureByDisplayId(uint32_t displayId,
                                              const ScreenCaptureParameters* parameters) = 0;
    /// Shares a window in the default channel. Posted to the engine thread; returns at once.
    virtual int startScreenCaptureByWindowId(WindowId windowId,
                                             const ScreenCaptureParameters* parameters) = 0;
    /// Adds a window to the default channel's list of shareable windows.
    /// Runs on the calling thread.
    virtual void addExtWindowID(WindowId windowId) = 0;
    /// Removes a window from the default channel's list of shareable windows.
    /// Runs on the calling thread.
    virtual void removeExtWindowID(WindowId windowId) = 0;
    /// Stops the default channel's screen sharing. Posted to the engine thread; returns at once.
    virtual int stopScreenCapture() = 0;
    /// The profile of channels created afterwards; refused (1) while the default channel is joined.
    /// Runs on the calling thread.
    virtual int setChannelProfile(int profile) = 0;
    /// The role of channels created afterwards, also handed to the default channel: its answer
    /// (0 without one). Runs on the calling thread; the channel applies the role on the engine
    /// thread, so it returns at once.
    virtual int setClientRole(int role) = 0;
    /// Adds an audio frame observer.
    /// Runs on the calling thread; waits while an observer call runs on another thread.
    virtual int registerAudioFrameObserver(IAudioFrameObserver* observer) = 0;
    /// Removes an audio frame observer.
    /// Runs on the calling thread; waits while an observer call runs on another thread.
    virtual int unRegisterAudioFrameObserver(IAudioFrameObserver* observer) = 0;
    /// Removes every audio frame observer.
    /// Runs on the calling thread; waits while an observer call runs on another thread.
    virtual int unRegisterAllAudioFrameObservers() = 0;
    /// Adds a video frame observer, with I420 or RGB frames.
    /// Runs on the calling thread; waits while an observer call runs on another thread.
    virtual int registerVideoFrameObserver(IVideoFrameObserver* observer, bool wantRgb) = 0;
    /// Removes a video frame observer.
    /// Runs on the calling thread; waits while an observer call runs on another thread.
    virtual int unRegisterVideoFrameObserver(IVideoFrameObserver* observer) = 0;
    /// Removes every video frame observer.
    /// Runs on the calling thread; waits while an observer call runs on another thread.
    virtual int unRegisterAllVideoFrameObservers() = 0;
    /// Adds a packet observer, with I420 or RGB frames.
    /// Runs on the calling thread; waits while an observer call runs on another thread.
    virtual int registerPacketObserver(IPacketObserver* observer, bool wantRgb) = 0;
    /// Removes a packet observer.
    /// Runs on the calling thread; waits while an observer call runs on another thread.
    virtual int unRegisterPacketObserver(IPacketObserver* observer) = 0;
    /// Removes every packet observer.
    /// Runs on the calling thread; waits while an observer call runs on another thread.
    virtual int unRegisterAllPacketObservers() = 0;
    /// Adds a video source that the application feeds with pushFrame. Runs on the calling thread.
    virtual int addExternalVideoSource(const char* sourceId) = 0;
    /// Removes an external video source. Runs on the calling thread.
    virtual int deleteExternalVideoSource(const char* sourceId) = 0;
    /// Runs the video frame observers, then hands the frame to the media engine while the default
    /// channel is joined. Runs on the calling thread.
    virtual int pushFrame(const char* sourceId, VideoFrame* frame, int value1, int value2) = 0;
    /// Makes the application the audio source (sampleRate 8000, 16000, 32000, 44100 or 48000;
    /// channels 1 or 2). Runs on the calling thread.
    virtual int setExternalAudioSource(int sampleRate, int channels) = 0;
    /// Makes the application the audio sink, with the same rule. Runs on the calling thread.
    virtual int setExternalAudioSink(int sampleRate, int channels) = 0;
    /// Hands recorded audio of the external source to the media engine. Runs on the calling thread.
    virtual int pushAudioFrame(void* samples, void* format, int value) = 0;
    /// Takes playout audio for the external sink from the media engine. Runs on the calling thread.
    virtual int pullAudioFrame(void* samples, void* format) = 0;
    /// The format of the recorded audio frames the observers see. Runs on the calling thread.
    virtual int setRecordingAudioFrameParameters(int sampleRate, int channels,
                                                 int samplesPerCall) = 0;
    /// The format of the playout audio frames the observers see. Runs on the calling thread.
    virtual int setPlaybackAudioFrameParameters(int sampleRate, int channels,
                                                int samplesPerCall) = 0;
    /// Switches the media engine's dual-stream mode. Runs on the calling thread.
    virtual int enableDualStreamMode(bool enabled) = 0;
    /// The stream type asked for one remote user, in new channels and the default channel.
    /// Posted to the engine thread; returns at once.
    virtual int setRemoteVideoStreamType(const char* uid, int streamType) = 0;
    /// The stream type asked for by default, in new channels and the default channel.
    /// Runs on the calling thread.
    virtual int setRemoteDefaultVideoStreamType(int streamType) = 0;
    /// No effect: 0 with a default channel, else -1. Runs on the calling thread.
    virtual int setChannelOptionA(int value) = 0;
    /// No effect: 0 with a default channel, else -1. Runs on the calling thread.
    virtual int setChannelOptionB(int value) = 0;
    /// The stream information the default channel publishes with a source.
    /// Runs on the calling thread.
    virtual int setPublishStreamInfo(const char* info, const char* sourceId) = 0;
    /// Adds a CDN push address to the default channel. Runs on the calling thread.
    virtual int addPublishStreamUrl(const char* url) = 0;
    /// Removes a CDN push address from the default channel; a removal the server refuses reports
    /// onError(1, the server's text). Runs on the calling thread.
    virtual int removePublishStreamUrl(const char* url) = 0;
    /// Sets the default channel's live transcoding. Runs on the calling thread.
    virtual int setLiveTranscoding(const LiveTranscoding* settings) = 0;
    /// Sets the default channel's live transcoding from JSON text. Runs on the calling thread.
    virtual int setLiveTranscodingJson(const char* json) = 0;
    /// Starts an echo test in a network-test channel (its join is posted); 16 while a default
    /// channel exists. Runs on the calling thread.
    virtual int startEchoTest(int intervalInSeconds) = 0;
    /// Ends a running network test by leaving its channel (the leave is posted); -1 when none
    /// runs. Runs on the calling thread.
    virtual int stopEchoTest() = 0;
    /// Starts a last-mile probe in a network-test channel (its join is posted); 16 while a
    /// default channel exists, -1 for a null config. Runs on the calling thread.
    virtual int startLastmileProbeTest(const LastmileProbeConfig* config) = 0;
    /// Ends a running network test by leaving its channel (the leave is posted); -1 when none
    /// runs. Runs on the calling thread.
    virtual int stopLastmileProbeTest() = 0;
    /// Asks the room server to record the default channel. Runs on the calling thread.
    virtual int startServerRecord(int recordType, int convert, int layout) = 0;
    /// Asks the room server to stop recording. Runs on the calling thread.
    virtual int stopServerRecord() = 0;
    /// Asks the room server to pause recording. Runs on the calling thread.
    virtual int pauseServerRecord() = 0;
    /// Asks the room server to resume recording. Runs on the calling thread.
    virtual int resumeServerRecord() = 0;
    /// Sets the media engine's audio quality. Runs on the calling thread.
    virtual int setAudioQuality(int quality) = 0;
    /// Sets the pitch of the local voice. Runs on the calling thread.
    virtual int setLocalVoicePitch(double pitch) = 0;
    /// Sets one band of the local voice's equaliser. Runs on the calling thread.
    virtual int setLocalVoiceEqualization(int bandFrequency, int gain) = 0;
    /// Sets one reverb value of the local voice. Runs on the calling thread.
    virtual int setLocalVoiceReverb(int reverbType, double value) = 0;
    /// Sets a voice effect preset. Runs on the calling thread.
    virtual int setAudioEffectPreset(int preset) = 0;
    /// Switches the learned noise suppression. Runs on the calling thread.
    virtual int enableDeepLearningDenoise(bool enabled) = 0;
    /// Switches the placement of remote voices. Runs on the calling thread.
    virtual int enableSoundPositionIndication(bool enabled) = 0;
    /// Places a remote user's voice (pan and gain) in the default channel.
    /// Runs on the calling thread.
    virtual int setRemoteVoicePosition(const char* uid, double pan, double gain) = 0;
    /// Not supported: 4 in every state. Runs on the calling thread.
    virtual int notSupportedA(int value) = 0;
    /// Not supported: 4 in every state. Runs on the calling thread.
    virtual int notSupportedB(int value) = 0;
    /// The volume of the default channel's audio effects. Runs on the calling thread.
    virtual int getEffectsVolume() = 0;
    /// Sets the volume of every audio effect of the default channel. Runs on the calling thread.
    virtual int setEffectsVolume(int volume) = 0;
    /// Sets the volume of one audio effect. Runs on the calling thread.
    virtual int setVolumeOfEffect(int soundId, int volume) = 0;
    /// Plays a sound file as an audio effect in the default channel. Runs on the calling thread.
    virtual int playEffect(int soundId, const char* filePath, int loopCount, double pitch,
                           double pan, int gain, bool publish, int value1, int value2, int value3,
                           int value4) = 0;
    /// Stops one audio effect. Runs on the calling thread.
    virtual int stopEffect(int soundId) = 0;
    /// Stops every audio effect. Runs on the calling thread.
    virtual int stopAllEffects() = 0;
    /// Reads a sound file into memory for later playEffect calls. Runs on the calling thread.
    virtual int preloadEffect(int soundId, const char* filePath) = 0;
    /// Frees a preloaded sound file. Runs on the calling thread.
    virtual int unloadEffect(int soundId) = 0;
    /// Pauses one audio effect. Runs on the calling thread.
    virtual int pauseEffect(int soundId) = 0;
    /// Pauses every audio effect. Runs on the calling thread.
    virtual int pauseAllEffects() = 0;
    /// Resumes one audio effect. Runs on the calling thread.
    virtual int resumeEffect(int soundId) = 0;
    /// Resumes every audio effect. Runs on the calling thread.
    virtual int resumeAllEffects() = 0;
    /// Starts relaying the default channel's media to other channels.
    /// Runs on the calling thread.
    virtual int startChannelMediaRelay(const ChannelMediaRelayConfiguration* config) = 0;
    /// Changes the destinations of the media relay. Runs on the calling thread.
    virtual int updateChannelMediaRelay(const ChannelMediaRelayConfiguration* config) = 0;
    /// Stops the media relay. Runs on the calling thread.
    virtual int stopChannelMediaRelay() = 0;
    /// Hands the extraction to "decompress_thread", one at a time in call order; each outcome
    /// arrives as onDecompressResult there; an extraction not yet started when release runs is
    /// dropped without a result. Runs on the calling thread.
    virtual void decompress(const char* zipPath, const char* destDir) = 0;
    /// Creates the default channel and joins it with the client-type flags; the media engine is not
    /// started. Waits for the engine thread.
    virtual int joinChannelEx(const char* token, const char* channelId, const char* info,
                              const char* uid, bool cdnLivePusher, bool localRecorder,
                              bool cloudMediaSource) = 0;
    /// Hands one record to the client-log upload, not to the log file. Runs on the calling thread.
    virtual void addClientLog(int level, const char* message, const char* file, int line) = 0;
    /// Does nothing: 0 in every state. Runs on the calling thread.
    virtual int reservedOperation() = 0;
    /// Switches the media engine's PPAPI mode. Runs on the calling thread.
    virtual void enablePPAPI(bool enabled) = 0;
    /// Plays a file of the server's library into the default channel. Waits for the engine thread.
    virtual int playAVFileFromLibrary(const char* url, const char* streamInfo) = 0;
    /// Stops a file of the server's library. Waits for the engine thread.
    virtual int unplayAVFileFromLibrary(const char* url) = 0;
    /// Moves the play position of a file of the server's library. Waits for the engine thread.
    virtual void seekAVFileFromLibrary(const char* url, uint64_t position) = 0;
    /// Pauses or resumes a file of the server's library. Waits for the engine thread.
    virtual void pauseAVFileFromLibrary(const char* url, bool pause) = 0;
    /// Changes what channels made afterwards tell the servers about this client.
    /// Runs on the calling thread.
    virtual void setDeviceInfo(const char* sdkType, const char* sdkVersion, const char* osVersion,
                               const char* deviceManufacturer, const char* deviceModel,
                               const char* cpuModel, const char* cpuArchitecture,
                               const char* text8, const char* text9, const char* bundleId) = 0;
    /// Joins another room from within the default channel. Waits for the engine thread.
    virtual int joinOtherChannel(const char* channelId, const char* optionsJson) = 0;
    /// Leaves another room joined from within the default channel. Waits for the engine thread.
    virtual int leaveOtherChannel(const char* optionsJson) = 0;
    /// Directs a file of the server's library to one user. Waits for the engine thread.
    virtual int setAVFileFromLibraryToID(const char* url, const char* toID,
                                         const char* userId) = 0;
    /// Directs a published source to one user. Waits for the engine thread.
    virtual int setPublishToID(const char* sourceId, const char* toID) = 0;
    /// Sends a SASS message through the default channel. Waits for the engine thread.
    virtual int sendSassMsg2Server(const char* firstJson, const char* secondJson) = 0;
    /// Publishes a source to one user; a source already published changes its stream's users.
    /// Waits for the engine thread.
    virtual int publishWithToID(const char* sourceId, const char* toID) = 0;
    /// Starts the media relay from JSON text. Runs on the calling thread.
    virtual int startChannelMediaRelayJson(const char* json) = 0;
    /// Changes the media relay from JSON text. Runs on the calling thread.
    virtual int updateChannelMediaRelayJson(const char* json) = 0;
    /// Not supported: 4 in every state. Runs on the calling thread.
    virtual int notSupportedC(int value) = 0;
    /// Adds the speaker output to the default channel's screen sharing. Runs on the calling thread.
    virtual int startSpeakerCaptureWhileSharing() = 0;
    /// Takes the speaker output out of the screen sharing. Runs on the calling thread.
    virtual int stopSpeakerCaptureWhileSharing() = 0;
    /// A channel of its own, reporting to its own handler; null when refused (see onError). The
    /// same id gives the same channel, also the default channel (a joined one keeps its profile);
    /// the application ends it with its release(), or the engine's release() ends it.
    /// Runs on the calling thread.
    virtual IOrvoChannel* createChannel(const char* channelId) = 0;
    /// Starts recording a voice clip into a file. Waits for the engine thread.
    virtual int startRecordingVoiceClip(const char* filePath, int seconds, int type) = 0;
    /// Stops a voice clip. Waits for the engine thread.
    virtual int stopRecordingVoiceClip(const char* clip) = 0;
    /// Uploads a WAV file for speech to text; the text arrives as onTranslateWavFileToTextResult.
    /// Posted to the engine thread; returns at once.
    virtual int translateWavFileToText(const char* wavPath) = 0;
    /// Sends the application's own event report through the default channel; 0.
    /// Posted to the engine thread; returns at once.
    virtual int eventReport(const char* eventJson) = 0;
    /// Passes two values to the media engine's extension; -1 without a media engine.
    /// Runs on the calling thread.
    virtual int mediaEngineExtension(int value1, int value2) = 0;
    /// Sets room properties through the default channel: IOrvoChannel::setProperty's answer (113
    /// while not joined, 2 for properties that do not parse); 0 without a default channel.
    /// Runs on the calling thread.
    virtual int setProperty(const char* id, const char* toID, const char* propertiesJson) = 0;
    /// Sends a chat message through the default channel: IOrvoChannel::sendChatMsg's answer; 0
    /// without a default channel. Runs on the calling thread.
    virtual int sendChatMsg(const char* toID, const char* msg, const char* extraDataJson) = 0;
    /// Publishes a room message through the default channel: IOrvoChannel::pubMsg's answer; 0
    /// without a default channel. Runs on the calling thread.
    virtual int pubMsg(const char* name, const char* id, const char* toID, const char* dataJson,
                       const char* associatedUserID, const char* associatedMsgID, bool save,
                       const char* extraDataJson) = 0;
    /// Deletes a room message through the default channel: IOrvoChannel::delMsg's answer; 0
    /// without a default channel. Runs on the calling thread.
    virtual int delMsg(const char* name, const char* id, const char* toID) = 0;
    /// Deletes a room message with data through the default channel: IOrvoChannel::delMsg2's
    /// answer; 0 without a default channel. Runs on the calling thread.
    virtual int delMsg2(const char* name, const char* id, const char* toID,
                        const char* dataJson) = 0;
    /// Sends a custom message to the room server through the default channel:
    /// IOrvoChannel::sendCustomMessage's answer; 0 without a default channel.
    /// Runs on the calling thread.
    virtual int sendCustomMessage(const char* name, const char* dataJson) = 0;
    /// Asks the room server to evict a user of the default channel: IOrvoChannel::evictUser's
    /// answer; 0 without a default channel. Runs on the calling thread.
    virtual int evictUser(const char* id, int reason) = 0;
    /// Sets the playback fader's gain (1.0 unchanged; not clamped); -1 once release was called.
    /// Runs on the calling thread.
    virtual int setPlaybackFaderGain(float gain) = 0;
    /// Sets the language the room server translates chat into through the default channel:
    /// room property id with the member "signalServerTranslateLanguage", set for everyone
    /// ("__all"); the channel's answer, 0 without a default channel. Runs on the calling thread.
    virtual int setSignalServerTranslateLanguage(const char* id, const char* language) = 0;
    /// Asks the room server to translate a chat message through the default channel:
    /// IOrvoChannel::requestChatTranslation's answer; 0 without a default channel.
    /// Runs on the calling thread.
    virtual int setFromTranslateLanguage(const char* msg, const char* language) = 0;

protected:
    // The engine deletes itself after release(); never delete it through this interface.
    virtual ~IOrvoEngine() = default;
};

} // namespace orvo
