#pragma once

#include "common/JsonValue.h"
#include "room/channel/JoinStep.h"
#include "room/engine/MediaEngineHold.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvo {

class ChannelNotifier;
class ChannelReports;
class ChannelSignalling;
class ChannelTimers;
class DeviceStatusTables;
struct HttpApiRequest;
class IChannelOwner;
class IChannelTime;
class IMediaEngine;
struct RtcStats;
struct ChannelSessionInfo;
struct SdkClientInfo;

// What a collaborator of a channel reaches the channel through; the facade (OrvoChannelImpl)
// implements it, so collaborators never see the whole channel.
// Thread: engine thread, unless a method says otherwise.
class IChannelCore {
public:
    // True on the engine thread (never without one). Any thread.
    virtual bool onEngineThread() const = 0;
    // Runs body at once on the engine thread, else posts it holding a reference to the
    // channel; behind a leave's pause it is queued. Any thread.
    virtual void post(std::function<void()> body) = 0;
    // Runs body on the engine thread and returns its result, the caller waiting: at once on
    // the engine thread (also during a leave's pause, when the channel is out of the room for
    // it); -1 without an engine thread. Any thread but inside a body another thread waits on.
    virtual int waitOnEngineThread(std::function<int()> body) = 0;

    virtual const std::string& roomId() const = 0;
    virtual const std::string& localUserId() const = 0;
    // The user id of the last join, for readers on other threads. Any thread.
    virtual std::string localUserIdCopy() const = 0;
    // " cid:<channel> uid:<user>" for log lines. Any thread.
    virtual std::string logIds() const = 0;
    // Any thread.
    virtual JoinStep currentJoinStep() const = 0;
    virtual void setJoinChannelStep(JoinStep step) = 0;
    // True from "leaveRoom" until the tail of that leave ran. Any thread.
    virtual bool leavePausing() const = 0;
    // Joined and not leaving: false once a callback has left the room. Any thread.
    bool stillJoined() const { return currentJoinStep() == JoinStep::kJoined && !leavePausing(); }
    // Runs handOver, which gives a message to the transport, while the channel is joined and
    // no leave has begun, under the gate a leave closes before "leaveRoom": true when run,
    // false (not run) otherwise. The gate is held only while handOver runs. Any thread.
    virtual bool handOverInRoom(const std::function<void()>& handOver) = 0;
    // True on the engine thread while a leave pauses: a call made there finds the channel out
    // of the room, since anything it queued would run after the tail. Any thread.
    virtual bool pausedInLeaveHere() const = 0;
    virtual const std::string& appId() const = 0;
    virtual const std::string& bundleId() const = 0;
    virtual const SdkClientInfo& clientInfo() const = 0;
    virtual int channelProfile() const = 0;
    // The engine; null before it was set.
    virtual IChannelOwner* owner() const = 0;
    // The API host of the getconfig and renewToken requests.
    virtual const std::string& apiHost() const = 0;
    // What the getconfig and renewToken answers said about the session and its lines.
    virtual const ChannelSessionInfo& sessionInfo() const = 0;
    virtual ChannelSessionInfo& session() = 0;
    // Any thread.
    virtual int getConnectionState() = 0;

    virtual ChannelNotifier& notifier() = 0;
    virtual ChannelSignalling& signalling() = 0;
    virtual ChannelTimers& timers() = 0;
    virtual ChannelReports& reports() = 0;
    // The last error of each camera and microphone (the device events keep it). Any thread.
    virtual const DeviceStatusTables& deviceStatus() const = 0;
    // Sends an API request whose answer comes back to the channel; false when it cannot.
    virtual bool sendApiRequest(const HttpApiRequest& request, bool retryOnFailure) = 0;
    // The media engine without a use, for the engine thread, where the release cannot take it
    // between the read and the call; null without one.
    virtual IMediaEngine* mediaEngine() const = 0;
    // The media engine for a call from an application's thread: the release waits until the
    // use has ended; null without one. Any thread.
    virtual MediaEngineHold::Use useMediaEngine() const = 0;
    virtual IChannelTime& time() const = 0;
    // Posts task to the engine thread ms milliseconds from now (on the channel's time).
    virtual void postDelayed(int ms, std::function<void()> task) = 0;

    // The join's client-type flag: the channel pushes to a CDN.
    virtual bool cdnLivePusher() const = 0;

    // Any thread: run on the engine thread, at once when called there.
    virtual void setConnectionState(int state, int reason) = 0;
    virtual int onError(int code, std::string message) = 0;
    // A media connection's StreamState for the retry table.
    virtual void innerStreamState(const std::string& connectionId, int state, int reason) = 0;

    // True once the channel left for good (or was released); a join starts it again.
    virtual bool released() const = 0;
    // True while the channel joins, is in its room or works to get back into it (a line being
    // connected, a rejoin under way); false once it is out of every room.
    virtual bool roomUnderWay() const = 0;
    // Opens the session of a line (the channel observes it); false when it cannot start.
    // "joinRoom" goes on it at once (joinAtOnce: the session keeps it and sends it first once
    // connected) or when the connection is reported.
    virtual bool connectSignalSession(const std::string& host, uint16_t port, bool joinAtOnce) = 0;
    // Forgets the session: nothing of it reaches the channel any more.
    virtual void closeSignalSession() = 0;
    // A reconnection is a join of its own: its duration counts from now.
    virtual void restartJoinClock(int64_t nowMs) = 0;
    // What followed a leave in the same body: at once without a pause, else right after the
    // tail and before the bodies queued during the pause.
    virtual void afterLeave(std::function<void()> continuation) = 0;

    // A getconfig or renewToken refusal: its error to the application and its report.
    virtual void handleJoinFailure(int result) = 0;

    // Any thread; refused (-1) outside a live-broadcasting channel.
    virtual int setClientRole(int role) = 0;
    // The routing of a signalling notification by its event name.
    virtual void onSocketNotify_i(const std::string& event, const JsonValue& body) = 0;

    // ---- Room membership ended from outside. ----
    // The server has ended the membership (eviction): the next leave sends no "leaveRoom" and
    // raises no onLeaveChannel; a join clears it. Any thread.
    virtual void endMembershipByServer() = 0;
    // The channel's running statistics, as onLeaveChannel passes them.
    virtual const RtcStats& runningStats() const = 0;
    // The server evicted the local user from this channel, not the default one: the channel
    // refuses every later join; the application still ends it with release(). Engine thread.
    virtual void markEvicted() = 0;

    // ---- Hooks the network-test channel replaces. ----
    virtual void leaveChannel_i(bool notify, bool quit) = 0;
    virtual std::string getChannelType() const = 0;
    virtual int parseSerialInfo(const JsonObject& answer) = 0;
    // The completion of a first join: the join callbacks and the auto-publish hand-off.
    virtual void handleJoinChannelResult_ii() = 0;
    // Delivers a network quality the media engine reported (connectionId stays here).
    virtual void notifyNetworkQuality(const std::string& id, const std::string& connectionId,
                                      int quality1, int quality2) = 0;

    // ---- Streams. ----
    // Any thread: audio travels as a stream of its own.
    virtual bool multiStreamEnabled() const = 0;
    // Any thread: remote audio or video held back (join options and the mute-all calls).
    virtual bool muteAllRemoteAudio() const = 0;
    virtual bool muteAllRemoteVideo() const = 0;
    // The remote video stream type chosen for the user: its own entry, else the default.
    // Engine thread.
    virtual int32_t remoteVideoStreamTypeFor(const std::string& uid) const = 0;
    // Asks the media server for the quality layer of the stream type ("updatestream"); 0.
    // Engine thread.
    virtual int sendVideoLayerSwitch(const std::string& streamId, int streamType) = 0;
    // The result code of an acknowledgement; a refusal is reported and reaches onError.
    virtual int checkAckResult(const std::string& event, const JsonArray& args) = 0;
    virtual void sendPublishCMD(bool track, const std::string& connectionId,
                                const std::string& type, const std::string& sourceId,
                                const std::string& streamInfo) = 0;
    virtual void sendUnPublishCMD(bool untrack, const std::string& connectionId, int reason,
                                  bool takeMapping) = 0;
    // 0 sent, -1 when no stream carries the connection.
    virtual int sendSubscribeCMD(const std::string& connectionId) = 0;
    virtual int sendUnSubscribeCMD(const std::string& connectionId, int reason) = 0;
    // Keeps the connection's target and tells the server for its stream: 0 sent, -1 no stream
    // id yet (only kept), 2 toId is not JSON (nothing kept or sent).
    virtual int sendChangeStreamToIDCMD(const std::string& connectionId,
                                        const std::string& toId) = 0;
    // A rejoin completed: the sources published before the loss are published again.
    virtual void publishAgainAfterRejoin() = 0;
    // The server accepted or refused the current publication of a local connection.
    virtual void ownPublicationAnswered(const std::string& connectionId, bool accepted) = 0;
    // The publication of a local connection was withdrawn (by the application, the media
    // engine or a refusal for good).
    virtual void ownPublicationWithdrawn(const std::string& connectionId) = 0;
    // Hooks the network-test channel replaces.
    virtual bool isLocalUserStream(const std::string& uid, const std::string& type) = 0;
    virtual std::string mapStreamToConnectionId(const std::string& connectionId,
                                                int direction) = 0;
    // The retry table's key of the subscription of the stream of connectionId: the stream's
    // connection, unless the channel keeps a subscription apart from the publication of the
    // same stream (then the media engine's name of the receiving connection). Engine thread.
    virtual std::string subscriptionRetryKey(const std::string& connectionId) = 0;
    virtual void onSubscribeFailed() = 0;
    virtual void onPublishFailed() = 0;
    // Remote state and library-file events, raised to the application by their bodies.
    virtual void onRemoteVideoStateChanged(const std::string& uid, const std::string& type,
                                           const std::string& connectionId, int state,
                                           int reason) = 0;
    virtual void onRemoteAudioStateChanged(const std::string& connectionId,
                                           const std::string& uid, int state, int reason,
                                           int extra) = 0;
    virtual void onAVFileFromLibraryStatus(const std::string& uid, const std::string& sourceId,
                                           const std::string& connectionId, int status) = 0;
    virtual void onAVFileFromLibraryProgress(const std::string& uid, const std::string& sourceId,
                                             const std::string& connectionId,
                                             int64_t position) = 0;
    // The server accepted the publication of one of the local user's library files.
    virtual void onLibraryFileAccepted(const std::string& connectionId) = 0;
    // Another user's library file was announced with its "pause" attribute.
    virtual void onLibraryFilePauseListed(const std::string& connectionId, bool paused) = 0;

    // ---- Media connections. ----
    // The public operations the negotiation and the connection status call; on the engine
    // thread their bodies run at once.
    virtual int publish(const char* sourceId) = 0;
    virtual int unpublish(const char* sourceId) = 0;
    virtual int muteRemoteAudioStream(const char* uid, bool mute) = 0;
    virtual int muteRemoteVideoStream(const char* uid, bool mute) = 0;
    // A connection's StreamState into the retry table; false when the table kept its entry.
    virtual bool innerStreamState_i(std::string connectionId, int state, int reason) = 0;
    // Hooks the network-test channel replaces: keys added to the first argument of an offer or
    // candidate message, the connection id the channel knows for the media engine's, and the
    // video bandwidth cap (kbps) of a local source.
    virtual void amendSignalingMessage(JsonObject& message, int direction) = 0;
    virtual std::string mapConnectionToStreamId(const std::string& connectionId) = 0;
    virtual int getVideoBitrate(const std::string& sourceId, const std::string& type) = 0;

    // ---- Room messages. ----
    virtual void handlePubMsg(const JsonObject& message, bool fromJoinList) = 0;
    virtual void handleSDK_C2SMsg(const JsonValue& body) = 0;
    virtual void handleSetLiveTranscoding(const JsonValue& body) = 0;
    // A CDN push whose removal the application asked for and the server has not told.
    virtual bool pushRemovalAwaited(const std::string& url) const = 0;
    // After a join answer's push list (CdnNotifications::settleRemovals).
    virtual void settlePushRemovals(bool listed, const std::vector<std::string>& urls) = 0;
    // The application is in another room than the one its removals were asked in.
    virtual void forgetPushRemovals() = 0;

protected:
    ~IChannelCore() = default;
};

} // namespace orvo
