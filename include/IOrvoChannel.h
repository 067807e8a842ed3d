#pragma once

#include "OrvoBase.h"
#include "OrvoExport.h"
#include "OrvoRecords.h"

#include <cstdint>

namespace orvo {

class IOrvoChannelEventHandler;

/// One room, made by IOrvoEngine::createChannel. The order of the operations is part of the
/// binary contract with the application.
/// Thread: every operation may be called from any application thread; work that touches the
/// room runs on the engine thread (posted, or waited for where the operation returns its
/// result). Results are 0 on success, 113 or -1 while the channel is not joined, and the other
/// codes of ErrorCode.
/// Lifetime: the engine owns the channel; the application ends it with release() and must not
/// use the pointer afterwards, nor after the engine's release(), which ends it too.
class ORVO_API IOrvoChannel {
protected:
    // Channels are deleted by their owner when the last reference goes, never by the
    // application.
    virtual ~IOrvoChannel() = default;

public:
    /// Switches multi-stream for this channel; returns enabled. Runs on the calling thread.
    virtual bool enableMultiStream(bool enabled) = 0;
    /// Leaves the room for good and leaves the engine's channel list; 0. The channel's handler
    /// hears nothing once it returns, so the application may free it. Posted to the engine
    /// thread; returns at once, but for a callback to the handler running on another thread,
    /// which it waits for.
    virtual int release() = 0;
    /// Replaces the channel's handler, not returning while a callback to the old one runs on
    /// another thread; a handler may replace itself from its own callback; 0.
    /// Runs on the calling thread.
    virtual int registerEventHandler(IOrvoChannelEventHandler* handler) = 0;
    /// Starts joining; the outcome arrives as onJoinChannelSuccess or onError. Null texts count as
    /// empty, a null info as "{}"; 0. Posted to the engine thread; returns at once.
    virtual int joinChannel(const char* token, const char* info, const char* uid,
                            const JoinChannelOptions* options) = 0;
    /// Leaves the room; onLeaveChannel follows when it was joined; 0.
    /// Posted to the engine thread; returns at once.
    virtual int leaveChannel() = 0;
    /// Publishes the camera and microphone of a source; -1 with onError(113) while not joined,
    /// 5 while the media engine uses the source elsewhere; a source already published (the
    /// join's own publication too) keeps its stream: 0, nothing sent. Waits for the engine thread.
    virtual int publish(const char* sourceId) = 0;
    /// Unpublishes a source; -1 with onError(113) while not joined or, called from a callback,
    /// while a leave is under way; one that comes to run after a leave only reports
    /// onError(113). Posted to the engine thread; returns at once.
    virtual int unpublish(const char* sourceId) = 0;
    /// The stream information published with a source from now on, also after later joins.
    /// Runs on the calling thread.
    virtual int setPublishStreamInfo(const char* info, const char* sourceId) = 0;
    /// Subscribes a remote connection; -1 when no stream carries it. Waits for the engine thread.
    virtual int subscribe(const char* connectionId) = 0;
    /// Unsubscribes a remote connection; 0. Waits for the engine thread.
    virtual int unsubscribe(const char* connectionId) = 0;
    /// The channel id, valid while the channel lives. Runs on the calling thread.
    virtual const char* channelId() = 0;
    /// Sends a new token to the API host; it becomes the channel's token once the host accepts it.
    /// 0, or -1 with onError(2) for a null token; a token the request cannot carry is reported
    /// with onError(2) later. Posted to the engine thread; returns at once.
    virtual int renewToken(const char* token) = 0;
    /// Changes the role of a live channel (else -1) and, when joined, tells the room.
    /// Posted to the engine thread; returns at once.
    virtual int setClientRole(int role) = 0;
    /// Sets the render mode of a remote view: the media engine's result, -1 with onError(113)
    /// while not joined. Runs on the calling thread.
    virtual int setRemoteRenderMode(const char* target, int renderMode, int mirrorMode) = 0;
    /// Holds back or lets through all remote audio. Posted to the engine thread; returns at once.
    virtual int muteAllRemoteAudioStreams(bool mute) = 0;
    /// Holds back or lets through every audio stream of one user.
    /// Posted to the engine thread; returns at once.
    virtual int muteRemoteAudioStream(const char* uid, bool mute) = 0;
    /// Holds back or lets through all remote video. Posted to the engine thread; returns at once.
    virtual int muteAllRemoteVideoStreams(bool mute) = 0;
    /// Holds back or lets through every video stream of one user.
    /// Posted to the engine thread; returns at once.
    virtual int muteRemoteVideoStream(const char* uid, bool mute) = 0;
    /// Holds back or lets through one remote video connection.
    /// Posted to the engine thread; returns at once.
    virtual int muteRemoteVideoByStream(const char* connectionId, bool mute) = 0;
    /// The stream type (large or small) asked for one remote user.
    /// Posted to the engine thread; returns at once.
    virtual int setRemoteVideoStreamType(const char* uid, int streamType) = 0;
    /// The stream type asked for remote users by default, from their next video connection on.
    /// Runs on the calling thread.
    virtual int setRemoteDefaultVideoStreamType(int streamType) = 0;
    /// Adds a CDN push address; 113 with onError(113) while not joined, -1 for a null or empty
    /// address, 2 with onError(2) for one too long to send. Runs on the calling thread.
    virtual int addPublishStreamUrl(const char* url) = 0;
    /// Removes a CDN push address; results as addPublishStreamUrl; heard through
    /// onRemovePublishStreamUrl, after the rejoin when the line is lost meanwhile. Refused by the
    /// server (no such push in the room the user is in now), it reports onError(1, the server's
    /// text) instead. Runs on the calling thread.
    virtual int removePublishStreamUrl(const char* url) = 0;
    /// Sets the live transcoding of the CDN push; 113 with onError(113) while not joined.
    /// Runs on the calling thread.
    virtual int setLiveTranscoding(const LiveTranscoding* settings) = 0;
    /// Sets the live transcoding from JSON text; 113 while not joined, 2 with onError(2) for a
    /// text that does not parse or is too long to send. Runs on the calling thread.
    virtual int setLiveTranscodingJson(const char* json) = 0;
    /// Starts relaying this channel's media to other channels (at most four); 113 with
    /// onError(113) while not joined, 2 with onError(2) for a bad configuration.
    /// Runs on the calling thread.
    virtual int startChannelMediaRelay(const ChannelMediaRelayConfiguration* config) = 0;
    /// Changes the destinations of the media relay; results as startChannelMediaRelay.
    /// Runs on the calling thread.
    virtual int updateChannelMediaRelay(const ChannelMediaRelayConfiguration* config) = 0;
    /// Starts the media relay from JSON text; 113 while not joined, 2 with onError(2) for a
    /// text that does not parse. Runs on the calling thread.
    virtual int startChannelMediaRelayJson(const char* json) = 0;
    /// Changes the media relay from JSON text; results as startChannelMediaRelayJson.
    /// Runs on the calling thread.
    virtual int updateChannelMediaRelayJson(const char* json) = 0;
    /// Stops the media relay; 113 with onError(113) while not joined.
    /// Runs on the calling thread.
    virtual int stopChannelMediaRelay() = 0;
    /// The channel's connection state (a ConnectionState); 1 once a leave has ended. Runs on
    /// the calling thread.
    virtual int getConnectionState() = 0;

    /// Plays a media file into the room; the media engine's result. Waits for the engine thread.
    virtual int startPlayMovie(const char* mediafile, bool localOnly, bool loop, bool movieFlag,
                               const char* extraInfo) = 0;
    /// Stops a media file. Waits for the engine thread.
    virtual int stopPlayMovie(const char* mediafile) = 0;
    /// Pauses a media file. Posted to the engine thread; returns at once.
    virtual int pausePlayMovie(const char* mediafile) = 0;
    /// Asks the media engine about a media file. Runs on the calling thread.
    virtual int getMovieInfo(const char* mediafile, int value1, int value2) = 0;
    /// Resumes a media file. Posted to the engine thread; returns at once.
    virtual int resumePlayMovie(const char* mediafile) = 0;
    /// The duration of a media file; -1 on refusal. Runs on the calling thread.
    virtual int64_t getMovieDuration(const char* mediafile) = 0;
    /// The play position of a media file; -1 on refusal. Runs on the calling thread.
    virtual int64_t getMovieCurrentPosition(const char* mediafile) = 0;
    /// Moves the play position of a media file. Runs on the calling thread.
    virtual int setMoviePosition(const char* mediafile, int64_t position) = 0;
    /// Attaches a view to a media file. Runs on the calling thread.
    virtual int setupLocalMovie(const char* mediafile, view_t view) = 0;
    /// Sets the playout volume of a media file. Runs on the calling thread.
    virtual int adjustMoviePlayoutVolume(const char* mediafile, int volume) = 0;

    /// Shares a display in the room; 5 while the screen is shared already.
    /// Posted to the engine thread; returns at once.
    virtual int startScreenCaptureByDisplayId(uint32_t displayId,
                                              const ScreenCaptureParameters* parameters) = 0;
    /// Shares a window of the list of shareable windows.
    /// Posted to the engine thread; returns at once.
    virtual int startScreenCaptureByWindowId(WindowId windowId,
                                             const ScreenCaptureParameters* parameters) = 0;
    /// Adds a window to the list of shareable windows. Runs on the calling thread.
    virtual void addExtWindowID(WindowId windowId) = 0;
    /// Removes a window from the list of shareable windows. Runs on the calling thread.
    virtual void removeExtWindowID(WindowId windowId) = 0;
    /// Stops the screen sharing. Posted to the engine thread; returns at once.
    virtual int stopScreenCapture() = 0;
    /// Adds the speaker output to the screen sharing. Runs on the calling thread.
    virtual int startSpeakerCaptureWhileSharing() = 0;
    /// Takes the speaker output out of the screen sharing. Runs on the calling thread.
    virtual int stopSpeakerCaptureWhileSharing() = 0;
    /// Sets one remote user's playback volume (0 to 100; clamped). Waits for the engine thread.
    virtual int adjustUserPlaybackSignalVolume(const char* uid, int volume) = 0;

    /// Plays a sound file as an audio effect. Runs on the calling thread.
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
    /// The volume of the audio effects. Runs on the calling thread.
    virtual int getEffectsVolume() = 0;
    /// Sets the volume of every audio effect. Runs on the calling thread.
    virtual int setEffectsVolume(int volume) = 0;
    /// Sets the volume of one audio effect. Runs on the calling thread.
    virtual int setVolumeOfEffect(int soundId, int volume) = 0;

    /// Plays a file of the server's library into the room. Waits for the engine thread.
    virtual int playAVFileFromLibrary(const char* url, const char* streamInfo) = 0;
    /// Stops a file of the server's library. Waits for the engine thread.
    virtual int unplayAVFileFromLibrary(const char* url) = 0;
    /// Moves the play position of a file of the server's library. Waits for the engine thread.
    virtual int seekAVFileFromLibrary(const char* url, uint64_t position) = 0;
    /// Pauses or resumes a file of the server's library. Waits for the engine thread.
    virtual int pauseAVFileFromLibrary(const char* url, bool pause) = 0;

    /// Sets the room properties named id to the JSON text properties for toID, one user id or
    /// "__all" for everyone, who receive onSetProperty. 0 once handed to the signalling line
    /// (not proof of delivery), 113 with onError(113) while not joined, 2 for properties that
    /// do not parse (no onError); every room message above the signalling line's 4 MiB bound
    /// is not sent and gives 2 with onError(2). Runs on the calling thread.
    virtual int setProperty(const char* id, const char* toID, const char* propertiesJson) = 0;
    /// Sends a chat message to toID, one user id or "__all" for everyone, who receive
    /// onChatMessage. 0 once handed to the signalling line (not proof of delivery), 113 with
    /// onError(113) while not joined, 2 with onError(2) when too long to send. Runs on the
    /// calling thread.
    virtual int sendChatMsg(const char* toID, const char* msg, const char* extraDataJson) = 0;
    /// Publishes a room message (JSON texts). Runs on the calling thread.
    virtual int pubMsg(const char* name, const char* id, const char* toID, const char* dataJson,
                       const char* associatedUserID, const char* associatedMsgID, bool save,
                       const char* extraDataJson) = 0;
    /// Deletes a room message. Runs on the calling thread.
    virtual int delMsg(const char* name, const char* id, const char* toID) = 0;
    /// Deletes a room message with data (JSON text). Runs on the calling thread.
    virtual int delMsg2(const char* name, const char* id, const char* toID,
                        const char* dataJson) = 0;
    /// Sends a custom message to the room server. Runs on the calling thread.
    virtual int sendCustomMessage(const char* name, const char* dataJson) = 0;
    /// Asks the room server to evict a user. Runs on the calling thread.
    virtual int evictUser(const char* id, int reason) = 0;
    /// Sets the language the room server translates chat into: room property id with the
    /// member "signalServerTranslateLanguage", set for everyone ("__all"); as setProperty.
    /// Runs on the calling thread.
    virtual int setSignalServerTranslateLanguage(const char* id, const char* language) = 0;
    /// Asks the room server to translate a chat message. Runs on the calling thread.
    virtual int requestChatTranslation(const char* msg, const char* language) = 0;
};

} // namespace orvo
