#pragma once

#include "include/OrvoBase.h"
#include "include/OrvoRecords.h"
#include "platform/avcore/MediaWindowEntry.h"

#include <cstdint>

namespace orvo {

class IAudioDeviceManager;
class IMediaEngineObserver;
class IMediaFrameObserver;
class IVideoDeviceManager;
struct ProbeSample;
// Records shared with the channel: MediaFileSource.h gives the movie and effect record,
// ScreenCaptureConfig.h the screen-capture record.
struct MediaFileSource;
struct ScreenCaptureConfig;

// The media engine: captures, encodes, transports and renders the media. One per engine, made
// by createMediaEngine and freed by destroyMediaEngine.
// Thread: any; the engine calls it from its own thread and the frame paths from the media
// threads. Returned texts stay valid until the next call that returns a text; callers copy
// them at once. An empty text means none.
class IMediaEngine {
public:
    // Set-up and lifetime.
    virtual int setObserver(IMediaEngineObserver* observer) = 0;
    virtual int setFrameObserver(IMediaFrameObserver* observer) = 0;
    virtual int setAppId(const char* appId) = 0;
    virtual int prepare() = 0;
    virtual int start() = 0;
    virtual int stop() = 0;
    virtual int setPaths(const char* moduleFolder, const char* tempFolder,
                         const char* bundleId) = 0;
    virtual int applyDevConfigs(const char** names, int count) = 0;
    virtual int extension(int kind, int value1, int value2) = 0;
    virtual int enablePPAPI(bool enabled) = 0;

    // Streams and sources.
    virtual int enableMultiStream(bool enabled) = 0;
    virtual bool isMultiStreamEnabled() = 0;
    virtual const char* getDefaultVideoSourceId() = 0;
    // type is a MediaType number (3 for a video source).
    virtual const char* getLocalStreamId(int type, const char* sourceId) = 0;
    virtual const char* getLocalAudioStreamId() = 0;
    virtual const char* getChannelIdOfStream(const char* streamId) = 0;
    virtual const char* getStreamSourceId(const char* sourceId, int type) = 0;
    // The connection id of a stream: user, type name and source joined by ':'.
    virtual const char* makeConnectionId(const char* uid, const char* typeName,
                                         const char* sourceId) = 0;
    // The connection ids under which the local camera and microphone of a source are published
    // in a channel (also the network test's own streams).
    virtual const char* videoConnectionIdForPublish(const char* channelId, const char* uid,
                                                    const char* sourceId) = 0;
    virtual const char* audioConnectionIdForPublish(const char* channelId, const char* uid,
                                                    const char* sourceId) = 0;
    // The connection ids an unpublish closes.
    virtual const char* videoConnectionIdOfSource(const char* uid, const char* sourceId) = 0;
    virtual const char* audioConnectionIdOfUser(const char* uid) = 0;
    // 0 with the format filled in; anything else leaves the values alone.
    virtual int getSourceVideoFormat(const char* sourceId, const char* typeName, int* width,
                                     int* height, int* fps) = 0;
    virtual bool isSourceInUse(const char* typeName, const char* sourceId) = 0;
    virtual int addExternalVideoSource(const char* sourceId) = 0;
    virtual int deleteExternalVideoSource(const char* sourceId) = 0;
    virtual int addTestVideoSource(const char* sourceId, int width, int height) = 0;
    virtual int removeTestVideoSource(const char* sourceId) = 0;

    // Connections and negotiation. The offer arrives later as onOfferGenerated.
    virtual int generateOffer(const char* channelId, const char* connectionId, int subscribe,
                              int reserved) = 0;
    virtual int setRemoteAnswer(const char* channelId, const char* connectionId,
                                const char* sdp, bool isPublisher) = 0;
    virtual int closeConnection(const char* connectionId) = 0;
    virtual int closePublishConnection(const char* connectionId) = 0;
    virtual int resetSession() = 0;
    virtual bool isRemoteConnection(const char* connectionId) = 0;
    virtual bool remoteConnectionHasAudio(const char* connectionId) = 0;
    virtual bool remoteConnectionHasVideo(const char* connectionId) = 0;
    virtual int removeRemoteUser(const char* uid) = 0;
    virtual int leaveChannel(const char* channelId) = 0;

    // Local media.
    virtual int enableVideo() = 0;
    virtual int disableVideo() = 0;
    virtual int enableAudio() = 0;
    virtual int disableAudio() = 0;
    virtual int enableLocalAudio(bool enabled) = 0;
    virtual int enableLocalVideo(bool enabled, const char* sourceId, int reserved) = 0;
    virtual int muteLocalAudioStream(bool mute) = 0;
    virtual int muteLocalVideoStream(bool mute, const char* streamId, const char* sourceId) = 0;
    virtual bool isLocalAudioMuted() = 0;
    virtual bool isLocalVideoMuted(const char* sourceId) = 0;
    virtual int setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                             const char* sourceId) = 0;
    virtual bool isDualStreamModeEnabled() = 0;
    virtual int enableDualStreamMode(bool enabled) = 0;
    virtual int enableAudioVolumeIndication(bool enabled) = 0;
    virtual int getLocalAudioLevel() = 0;
    virtual int getChannelSpeakerVolumes(const char* channelId, SpeakerVolumeInfo* speakers,
                                         int* count, int* totalVolume) = 0;

    // Views.
    virtual int setupLocalVideo(const VideoCanvas* canvas, int reserved) = 0;
    virtual int setupRemoteVideo(const char* streamId, view_t view, int reserved) = 0;
    virtual int setupRemoteVideoWithUserID(const char* uid, view_t view, int reserved) = 0;
    virtual int setLocalRenderMode(int renderMode, int mirrorMode) = 0;
    virtual int setRemoteRenderMode(const char* target, int renderMode, int mirrorMode) = 0;

    // External sources and sinks.
    virtual int pushVideoFrame(const char* sourceId, VideoFrame* frame, int value1, int value2,
                               int kind) = 0;
    virtual int setExternalAudioSource(int sampleRate, int channels) = 0;
    virtual int setExternalAudioSink(int sampleRate, int channels) = 0;
    virtual int pushAudioFrame(void* samples, void* format, int value) = 0;
    virtual int pullAudioFrame(void* samples, void* format) = 0;
    virtual int setRecordingAudioFrameParameters(int sampleRate, int channels,
                                                 int samplesPerCall) = 0;
    virtual int setPlaybackAudioFrameParameters(int sampleRate, int channels,
                                                int samplesPerCall) = 0;

    // Voice processing and clips.
    virtual int setAudioQuality(int quality) = 0;
    virtual int setLocalVoicePitch(double pitch) = 0;
    virtual int setLocalVoiceEqualization(int bandFrequency, int gain) = 0;
    virtual int setLocalVoiceReverb(int reverbType, double value) = 0;
    virtual int setAudioEffectPreset(int preset) = 0;
    virtual int enableDeepLearningDenoise(bool enabled) = 0;
    virtual int enableSoundPositionIndication(bool enabled) = 0;
    virtual int setRemoteVoicePosition(const char* channelId, const char* uid, double pan,
                                       double gain) = 0;
    virtual bool startRecordingVoiceClip(const char* filePath, int seconds, int type) = 0;
    virtual int stopRecordingVoiceClip(const char* clip) = 0;

    // Movies and effects, filed under a key.
    virtual int startPlayMediaFile(const MediaFileSource& source) = 0;
    virtual int stopPlayMediaFile(const char* key) = 0;
    virtual int pauseMediaFile(const char* key, bool pause) = 0;
    virtual int getMovieInfo(const char* path, int value1, int value2) = 0;
    virtual int setMoviePosition(const char* key, int64_t position) = 0;
    virtual int getMovieProgress(const char* key, int64_t* duration, int64_t* position) = 0;
    virtual int setupLocalMovie(const char* path, view_t view) = 0;
    virtual int setMediaFileVolume(const char* key, int volume) = 0;
    virtual int getMediaFileVolume(const char* key, int* volume) = 0;
    virtual const char* getMediaFileConnectionId(const char* key) = 0;
    virtual const char* makeMediaFileConnectionId(const char* channelId, const char* uid,
                                                  const char* key) = 0;
    virtual int setRemoteFileMute(const char* connectionId, bool mute) = 0;

    // Screen capture and windows.
    virtual bool startScreenCapture(const char* channelId, const char* uid,
                                    const ScreenCaptureConfig* config) = 0;
    virtual const char* getScreenConnectionId(const char* channelId, const char* uid) = 0;
    virtual const char* getCapturingScreenConnectionId() = 0;
    virtual bool stopScreenCapture(bool all) = 0;
    virtual int addExtWindowID(WindowId windowId) = 0;
    virtual int removeExtWindowID(WindowId windowId) = 0;
    // *list comes back through destroyValidWindowList.
    virtual int getValidWindowList(MediaWindowEntry** list, int* count, int flag) = 0;
    virtual int destroyValidWindowList(MediaWindowEntry* list) = 0;
    virtual int startSpeakerCaptureWhileSharing() = 0;
    virtual int stopSpeakerCaptureWhileSharing() = 0;

    // Devices; null when the media engine has none.
    virtual IAudioDeviceManager* getAudioDeviceManager() = 0;
    virtual IVideoDeviceManager* getVideoDeviceManager() = 0;

    // Network test. The last-mile probe's reading of one direction, measured on its open
    // connection (the published test source for the uplink, the received test stream for the
    // downlink): 0 with the sample filled, -1 with it untouched when the connection is not open.
    virtual int getProbeSample(const char* connectionId, ProbeSample* sample) = 0;

protected:
    // Freed only through destroyMediaEngine.
    virtual ~IMediaEngine() = default;
};

} // namespace orvo
