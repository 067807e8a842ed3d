#pragma once

#include "OrvoBase.h"
#include "OrvoExport.h"
#include "OrvoRecords.h"

#include <cstdint>

namespace orvo {

class IOrvoChannelEventHandler;

// One room, made by IOrvoEngine::createChannel. The order of the operations is part of the
// binary contract with the application.
// Thread: every operation may be called from any application thread; work that touches the
// room runs on the engine thread (posted, or waited for where the operation returns its
// result). Results are 0 on success, 113 or -1 while the channel is not joined, and the other
// codes of ErrorCode.
// Lifetime: the engine owns the channel; the application ends it with release() and must not
// use the pointer afterwards.
class ORVO_API IOrvoChannel {
protected:
    // Channels are deleted by their owner when the last reference goes, never by the
    // application.
    virtual ~IOrvoChannel() = default;

public:
    virtual bool enableMultiStream(bool enabled) = 0;
    // Leaves the engine's channel list; returns 0 at once, the removal runs on the engine thread.
    virtual int release() = 0;
    // Does not return while a callback to the old handler runs on another thread; a handler may
    // replace itself from its own callback.
    virtual int registerEventHandler(IOrvoChannelEventHandler* handler) = 0;
    // Starts joining; the outcome arrives as onJoinChannelSuccess or onError. Null texts count
    // as empty; a null info as "{}".
    virtual int joinChannel(const char* token, const char* info, const char* uid,
                            const JoinChannelOptions* options) = 0;
    virtual int leaveChannel() = 0;
    virtual int publish(const char* sourceId) = 0;
    virtual int unpublish(const char* sourceId) = 0;
    virtual int setPublishStreamInfo(const char* info, const char* sourceId) = 0;
    virtual int subscribe(const char* connectionId) = 0;
    virtual int unsubscribe(const char* connectionId) = 0;
    // Valid while the channel lives.
    virtual const char* channelId() = 0;
    virtual int renewToken(const char* token) = 0;
    virtual int setClientRole(int role) = 0;
    virtual int setRemoteRenderMode(const char* target, int renderMode, int mirrorMode) = 0;
    virtual int muteAllRemoteAudioStreams(bool mute) = 0;
    virtual int muteRemoteAudioStream(const char* uid, bool mute) = 0;
    virtual int muteAllRemoteVideoStreams(bool mute) = 0;
    virtual int muteRemoteVideoStream(const char* uid, bool mute) = 0;
    virtual int muteRemoteVideoByStream(const char* connectionId, bool mute) = 0;
    virtual int setRemoteVideoStreamType(const char* uid, int streamType) = 0;
    virtual int setRemoteDefaultVideoStreamType(int streamType) = 0;
    virtual int addPublishStreamUrl(const char* url) = 0;
    virtual int removePublishStreamUrl(const char* url) = 0;
    virtual int setLiveTranscoding(const LiveTranscoding* settings) = 0;
    virtual int setLiveTranscodingJson(const char* json) = 0;
    virtual int startChannelMediaRelay(const ChannelMediaRelayConfiguration* config) = 0;
    virtual int updateChannelMediaRelay(const ChannelMediaRelayConfiguration* config) = 0;
    virtual int startChannelMediaRelayJson(const char* json) = 0;
    virtual int updateChannelMediaRelayJson(const char* json) = 0;
    virtual int stopChannelMediaRelay() = 0;
    // A ConnectionState.
    virtual int getConnectionState() = 0;

    virtual int startPlayMovie(const char* mediafile, bool localOnly, bool loop, bool movieFlag,
                               const char* extraInfo) = 0;
    virtual int stopPlayMovie(const char* mediafile) = 0;
    virtual int pausePlayMovie(const char* mediafile) = 0;
    virtual int getMovieInfo(const char* mediafile, int value1, int value2) = 0;
    virtual int resumePlayMovie(const char* mediafile) = 0;
    virtual int64_t getMovieDuration(const char* mediafile) = 0;
    virtual int64_t getMovieCurrentPosition(const char* mediafile) = 0;
    virtual int setMoviePosition(const char* mediafile, int64_t position) = 0;
    virtual int setupLocalMovie(const char* mediafile, view_t view) = 0;
    virtual int adjustMoviePlayoutVolume(const char* mediafile, int volume) = 0;

    virtual int startScreenCaptureByDisplayId(uint32_t displayId,
                                              const ScreenCaptureParameters* parameters) = 0;
    virtual int startScreenCaptureByWindowId(WindowId windowId,
                                             const ScreenCaptureParameters* parameters) = 0;
    virtual void addExtWindowID(WindowId windowId) = 0;
    virtual void removeExtWindowID(WindowId windowId) = 0;
    virtual int stopScreenCapture() = 0;
    virtual int startSpeakerCaptureWhileSharing() = 0;
    virtual int stopSpeakerCaptureWhileSharing() = 0;
    // volume 0 to 100; clamped.
    virtual int adjustUserPlaybackSignalVolume(const char* uid, int volume) = 0;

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
    virtual int getEffectsVolume() = 0;
    virtual int setEffectsVolume(int volume) = 0;
    virtual int setVolumeOfEffect(int soundId, int volume) = 0;

    virtual int playAVFileFromLibrary(const char* url, const char* streamInfo) = 0;
    virtual int unplayAVFileFromLibrary(const char* url) = 0;
    virtual int seekAVFileFromLibrary(const char* url, uint64_t position) = 0;
    virtual int pauseAVFileFromLibrary(const char* url, bool pause) = 0;

    // Room messages; JSON arguments are JSON texts.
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
    virtual int setSignalServerTranslateLanguage(const char* toID, const char* language) = 0;
    virtual int requestChatTranslation(const char* msg, const char* language) = 0;
};

} // namespace orvo
