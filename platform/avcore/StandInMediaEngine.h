#pragma once

#include "platform/avcore/ConnectedMediaStreams.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/MediaConnectionTable.h"
#include "platform/avcore/MediaFilePlayer.h"
#include "platform/avcore/MediaStreamEmitters.h"
#include "platform/avcore/StandInAudioDeviceManager.h"
#include "platform/avcore/StandInVideoDeviceManager.h"

#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace orvo {

class IMediaEngineObserver;
class MediaEngineScript;

// The media engine of this build: it captures and renders nothing, journals every call with
// its arguments (for startPlayMediaFile and startScreenCapture every field of their records)
// and thread and answers as MediaEngineScript says (0 by default). It makes
// plausible SDP offers and ICE candidates, which it reports on its media thread, followed by
// the ICE and connection states of each connection once its answer is set; it streams test
// frames and statistics, plays movies and effects and shares a fake display, each on media
// threads of its own that end with stop() and with its destruction. It reports everything to
// the script's observer, except a member engine (standing for another member's process), which
// reports its connections' events to the observer set on it alone.
// Thread: any, as IMediaEngine says.
class StandInMediaEngine : public IMediaEngine {
public:
    StandInMediaEngine(MediaEngineScript& script, const std::string& audioLayer,
                       const std::string& videoLayer, bool member = false);
    ~StandInMediaEngine() override;

    // What the script reaches on the live engine. Thread: any.
    MediaConnectionTable& connections() { return connections_; }
    MediaStreamEmitters& emitters() { return emitters_; }
    // Ends every stream and playback before the engine goes; waits for reports in flight.
    void stopEmitting();
    // Raises ICE failed and connection failed for an open connection; false for none.
    bool failConnection(const std::string& connectionId);

    int setObserver(IMediaEngineObserver* observer) override;
    int setFrameObserver(IMediaFrameObserver* observer) override;
    int setAppId(const char* appId) override;
    int prepare() override;
    int start() override;
    int stop() override;
    int setPaths(const char* moduleFolder, const char* tempFolder, const char* bundleId) override;
    int applyDevConfigs(const char** names, int count) override;
    int extension(int kind, int value1, int value2) override;
    int enablePPAPI(bool enabled) override;

    int enableMultiStream(bool enabled) override;
    bool isMultiStreamEnabled() override;
    const char* getDefaultVideoSourceId() override;
    const char* getLocalStreamId(int type, const char* sourceId) override;
    const char* getLocalAudioStreamId() override;
    const char* getChannelIdOfStream(const char* streamId) override;
    const char* getStreamSourceId(const char* sourceId, int type) override;
    const char* makeConnectionId(const char* uid, const char* typeName,
                                 const char* sourceId) override;
    const char* videoConnectionIdForPublish(const char* channelId, const char* uid,
                                            const char* sourceId) override;
    const char* audioConnectionIdForPublish(const char* channelId, const char* uid,
                                            const char* sourceId) override;
    const char* videoConnectionIdOfSource(const char* uid, const char* sourceId) override;
    const char* audioConnectionIdOfUser(const char* uid) override;
    int getSourceVideoFormat(const char* sourceId, const char* typeName, int* width, int* height,
                             int* fps) override;
    bool isSourceInUse(const char* typeName, const char* sourceId) override;
    int addExternalVideoSource(const char* sourceId) override;
    int deleteExternalVideoSource(const char* sourceId) override;
    int addTestVideoSource(const char* sourceId, int width, int height) override;
    int removeTestVideoSource(const char* sourceId) override;

    int generateOffer(const char* channelId, const char* connectionId, int subscribe,
                      int reserved) override;
    int setRemoteAnswer(const char* channelId, const char* connectionId, const char* sdp,
                        bool isPublisher) override;
    int closeConnection(const char* connectionId) override;
    int closePublishConnection(const char* connectionId) override;
    int resetSession() override;
    bool isRemoteConnection(const char* connectionId) override;
    bool remoteConnectionHasAudio(const char* connectionId) override;
    bool remoteConnectionHasVideo(const char* connectionId) override;
    int removeRemoteUser(const char* uid) override;
    int leaveChannel(const char* channelId) override;

    int enableVideo() override;
    int disableVideo() override;
    int enableAudio() override;
    int disableAudio() override;
    int enableLocalAudio(bool enabled) override;
    int enableLocalVideo(bool enabled, const char* sourceId, int reserved) override;
    int muteLocalAudioStream(bool mute) override;
    int muteLocalVideoStream(bool mute, const char* streamId, const char* sourceId) override;
    bool isLocalAudioMuted() override;
    bool isLocalVideoMuted(const char* sourceId) override;
    int setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                     const char* sourceId) override;
    bool isDualStreamModeEnabled() override;
    int enableDualStreamMode(bool enabled) override;
    int enableAudioVolumeIndication(bool enabled) override;
    int getLocalAudioLevel() override;
    int getChannelSpeakerVolumes(const char* channelId, SpeakerVolumeInfo* speakers, int* count,
                                 int* totalVolume) override;

    int setupLocalVideo(const VideoCanvas* canvas, int reserved) override;
    int setupRemoteVideo(const char* streamId, view_t view, int reserved) override;
    int setupRemoteVideoWithUserID(const char* uid, view_t view, int reserved) override;
    int setLocalRenderMode(int renderMode, int mirrorMode) override;
    int setRemoteRenderMode(const char* target, int renderMode, int mirrorMode) override;

    int pushVideoFrame(const char* sourceId, VideoFrame* frame, int value1, int value2,
                       int kind) override;
    int setExternalAudioSource(int sampleRate, int channels) override;
    int setExternalAudioSink(int sampleRate, int channels) override;
    int pushAudioFrame(void* samples, void* format, int value) override;
    int pullAudioFrame(void* samples, void* format) override;
    int setRecordingAudioFrameParameters(int sampleRate, int channels,
                                         int samplesPerCall) override;
    int setPlaybackAudioFrameParameters(int sampleRate, int channels,
                                        int samplesPerCall) override;

    int setAudioQuality(int quality) override;
    int setLocalVoicePitch(double pitch) override;
    int setLocalVoiceEqualization(int bandFrequency, int gain) override;
    int setLocalVoiceReverb(int reverbType, double value) override;
    int setAudioEffectPreset(int preset) override;
    int enableDeepLearningDenoise(bool enabled) override;
    int enableSoundPositionIndication(bool enabled) override;
    int setRemoteVoicePosition(const char* channelId, const char* uid, double pan,
                               double gain) override;
    bool startRecordingVoiceClip(const char* filePath, int seconds, int type) override;
    int stopRecordingVoiceClip(const char* clip) override;

    int startPlayMediaFile(const MediaFileSource& source) override;
    int stopPlayMediaFile(const char* key) override;
    int pauseMediaFile(const char* key, bool pause) override;
    int getMovieInfo(const char* path, int value1, int value2) override;
    int setMoviePosition(const char* key, int64_t position) override;
    int getMovieProgress(const char* key, int64_t* duration, int64_t* position) override;
    int setupLocalMovie(const char* path, view_t view) override;
    int setMediaFileVolume(const char* key, int volume) override;
    int getMediaFileVolume(const char* key, int* volume) override;
    const char* getMediaFileConnectionId(const char* key) override;
    const char* makeMediaFileConnectionId(const char* channelId, const char* uid,
                                          const char* key) override;
    int setRemoteFileMute(const char* connectionId, bool mute) override;

    bool startScreenCapture(const char* channelId, const char* uid,
                            const ScreenCaptureConfig* config) override;
    const char* getScreenConnectionId(const char* channelId, const char* uid) override;
    const char* getCapturingScreenConnectionId() override;
    bool stopScreenCapture(bool all) override;
    int addExtWindowID(WindowId windowId) override;
    int removeExtWindowID(WindowId windowId) override;
    int getValidWindowList(MediaWindowEntry** list, int* count, int flag) override;
    int destroyValidWindowList(MediaWindowEntry* list) override;
    int startSpeakerCaptureWhileSharing() override;
    int stopSpeakerCaptureWhileSharing() override;

    IAudioDeviceManager* getAudioDeviceManager() override;
    IVideoDeviceManager* getVideoDeviceManager() override;

    int getProbeSample(const char* connectionId, ProbeSample* sample) override;

private:
    // Journals the call, runs its hook and returns the scripted result (fallback by default).
    template <class... Args>
    int call(const char* method, int fallback, const Args&... args) {
        std::ostringstream text;
        [[maybe_unused]] const char* separator = "";
        ((text << separator << printable(args), separator = ","), ...);
        return record(method, text.str(), fallback);
    }
    int record(const char* method, const std::string& arguments, int fallback);
    // Whom this engine's connection events go to now (null: nobody).
    IMediaEngineObserver* connectionObserver() const;
    // Queues event on the media thread; it runs only while the connection is still the one
    // opened with serial.
    void emitForConnection(const std::string& connectionId, uint64_t serial,
                           std::function<void(IMediaEngineObserver*)> event);
    // The ICE and connection states a connection goes through after its answer.
    void emitConnectionProgress(const std::string& connectionId,
                                const MediaConnectionTable::Connection& connection);
    // Closes the connections and ends the media they carried.
    void closeConnections(const std::vector<std::string>& connectionIds);
    // Journals a capture start with the record's fields; the scripted result.
    int screenCaptureCall(const char* channelId, const char* uid,
                          const ScreenCaptureConfig* config);
    // Stops the fake display's frames and forgets the capture.
    void endScreenCapture();
    // Keeps a returned text alive until the next text-returning call; a scripted result other
    // than 0 answers null instead, as a failing media engine may.
    const char* answer(int result, std::string text);
    static const char* printable(const char* text) { return text ? text : "(null)"; }
    template <class Value>
    static const Value& printable(const Value& value) { return value; }

    MediaEngineScript& script_;
    const bool member_;
    MediaConnectionTable connections_;
    MediaStreamEmitters emitters_;
    ConnectedMediaStreams connectedMedia_;
    MediaFilePlayer player_;
    StandInAudioDeviceManager audioDevices_;
    StandInVideoDeviceManager videoDevices_;
    mutable std::mutex mutex_;
    IMediaEngineObserver* observer_ = nullptr;  // a member engine's
    std::string lastAnswer_;
    bool multiStream_ = false;
    bool dualStream_ = false;
    bool localAudioMuted_ = false;
    std::map<std::string, bool> localVideoMuted_;
    int nextPort_ = 50000;
    std::string capturingScreen_;  // the connection of the running screen capture
    std::string stoppedScreen_;    // the connection of a stopped capture, until closed
    int screenStream_ = 0;         // the display's frame stream
};

} // namespace orvo
