#pragma once

#include "common/JsonValue.h"
#include "common/RefCountedBase.h"
#include "common/RefPtr.h"
#include "include/IOrvoChannel.h"
#include "include/IOrvoChannelEventHandler.h"
#include "include/IOrvoEngineEventHandler.h"
#include "include/OrvoStats.h"
#include "platform/os/ProcessCpuMeter.h"
#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/CriticalSection.h"
#include "platform/thread/TaskCompletion.h"
#include "platform/thread/Thread.h"
#include "room/ChannelContext.h"
#include "room/ChannelSessionInfo.h"
#include "room/IChannelTime.h"
#include "room/IEngineMediaChannel.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/ChannelTimers.h"
#include "room/channel/ClientRoleControl.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/JoinStep.h"
#include "room/channel/LeaveSequence.h"
#include "room/channel/RemoteUsers.h"
#include "room/channel/RoomDepartures.h"
#include "room/channel/RoomSendGate.h"
#include "room/channel/SignalLines.h"
#include "room/channel/StreamRetry.h"
#include "room/channel/TokenRenewal.h"
#include "room/channel/join/JoinFlow.h"
#include "room/channel/media/ChannelStatistics.h"
#include "room/channel/media/ConnectionStatus.h"
#include "room/channel/media/LocalStreamUpdates.h"
#include "room/channel/media/MediaNegotiation.h"
#include "room/channel/media/PlaybackVolumes.h"
#include "room/channel/messages/CdnNotifications.h"
#include "room/channel/messages/CdnPushRequests.h"
#include "room/channel/messages/PushRemovals.h"
#include "room/channel/messages/MediaRelayRequests.h"
#include "room/channel/messages/OtherRooms.h"
#include "room/channel/messages/RoomMessageSenders.h"
#include "room/channel/messages/RoomNotifications.h"
#include "room/channel/messages/ServerRecordControl.h"
#include "room/channel/media/DeviceEvents.h"
#include "room/channel/media/RemoteMediaControls.h"
#include "room/channel/playback/ChannelEffects.h"
#include "room/channel/playback/LibraryFiles.h"
#include "room/channel/playback/MoviePlayback.h"
#include "room/channel/playback/PlaybackEvents.h"
#include "room/channel/playback/ScreenCapture.h"
#include "room/channel/playback/SpeakerVolumeReport.h"
#include "room/channel/streams/LocalPublisher.h"
#include "room/channel/streams/PublishTargets.h"
#include "room/channel/streams/RemoteStreams.h"
#include "room/channel/streams/StreamMap.h"
#include "room/channel/streams/Subscriptions.h"
#include "room/reports/ChannelReports.h"
#include "room/SdkClientInfo.h"
#include "transport/IApiTransport.h"
#include "transport/ISignalTransport.h"
#include "transport/UdpClientMgr.h"  // the observer interfaces

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvo {

class IChannelOwner;

// The room of one channel id. The engine creates it (create, initChannel, setChannelOwner),
// keeps one reference in its channel map and forwards room calls to it.
// The facade: it keeps IOrvoChannel, the transport observer entries and the routing; each
// capability is a collaborator under room/channel/ (join/ for the join flow; streams/ for the
// publications, subscriptions and the room's streams; media/ for the media connections:
// negotiation, connection status, local stream updates, remote muting and stream types, device
// and first-frame events, playback volumes and statistics; messages/ for the room messages sent
// and received, server recording, CDN push, media relay and other rooms; playback/ for movies,
// screen sharing, audio effects, the speaker report, the server library's files and the
// playback and window events) or room/reports/, which reaches the channel through IChannelCore.
// Thread: public operations may be called from any thread; their bodies run on the engine
// thread, at once when called there, otherwise posted with a reference held until the body
// ran, and queued behind a leave's pause (LeaveSequence). Each IOrvoChannel operation (but
// release) and joinChannelEx holds the channel and the engine for its length
// (ApplicationCallHold): the application's pointer carries no reference of its own. The
// operations outside IOrvoChannel are reached through the engine's forwarders, which hold the
// same for their call.
// Names say where code runs:
//   `_i`            an engine-thread body of a public operation or of a collaborator;
//   `asyncOn<Event>` the engine-thread body of a transport observer entry;
//   `_ii`           the second half of a body, which the network-test channel may replace;
//   `OnError`       the reactor-side session error, beside the application-side `onError`.
// Observer entries (OnApiResult, OnConnected, ...) come on reactor threads and only copy and
// post. Timer ticks come on the timers' threads and only post. Every application callback is
// made on the engine thread.
// Lifetime: reference counted (RefCountedBase, shared by both observer bases); the last
// Release deletes it.
class OrvoChannelImpl : public IOrvoChannel,
                        public IApiResultObserver,
                        public ISignalConnectionObserver,
                        public IChannelCore,
                        public IEngineMediaChannel,
                        public RefCountedBase {
public:
    // A signalling loss leads to another attempt while no more than this has passed since the
    // first loss of the outage.
    static constexpr int64_t kReconnectWindowMs = SignalLines::kReconnectWindowMs;
    static constexpr int kLeavePauseMs = LeaveSequence::kLeavePauseMs;

    // A new channel with one reference, the creator's. Never null.
    static OrvoChannelImpl* create(const char* channelId);

    // ---- Set-up by the engine (calling thread). ----
    // The worker thread and invoker are taken at once (they never change); the rest of the
    // context is applied on the engine thread, before any later posted body. A new channel also
    // takes its profile and media engine at once, for the operations that run on the calling
    // thread. A joined channel keeps its profile, without a report.
    void initChannel(const ChannelContext& context);
    void setChannelOwner(IChannelOwner* owner);
    // The application removed the engine handler: callbacks of the default channel stop. The
    // owner stays, so the channel can still leave the engine's map.
    void clearEngineHandler();
    // The application registered this engine handler (null: none): the channel's callbacks
    // reach it from now on. Engine thread.
    void setEngineHandler(IOrvoEngineEventHandler* handler);
    // The engine is being released: neither handler is called from now on. Any thread; returns
    // at once (a callback already running on the engine thread may still run).
    void dropHandlers();
    // Returns once no callback made through the channel's notifier runs on another thread.
    // Any thread; blocks meanwhile.
    void waitForHandlerCalls();
    // Without dropReference: leaves with notification on the engine thread. With it: leaves
    // without notification for good (an idle channel only stops) and drops the map's reference
    // at once, unless a release has dropped it.
    void destroy(bool dropReference);
    // Like joinChannel with the client-type flags, keeping the four join flags; waits for the
    // body (also through a leave's pause) and returns its result (0, 2 or 17). From the engine
    // thread during a pause the join is queued behind it and 0 returned.
    int joinChannelEx(const char* token, const char* info, const char* uid, bool cdnLivePusher,
                      bool localRecorder, bool cloudMediaSource);

    // ---- IOrvoChannel ----
    bool enableMultiStream(bool enabled) override;
    int release() override;
    // Whether the application has released the channel; the engine never hands such a channel
    // out again, even while it is still leaving. Any thread.
    bool releaseRequested() const { return releaseRequested_.load(); }
    int registerEventHandler(IOrvoChannelEventHandler* handler) override;
    int joinChannel(const char* token, const char* info, const char* uid,
                    const JoinChannelOptions* options) override;
    int leaveChannel() override;
    const char* channelId() override { return channelId_.c_str(); }
    int getConnectionState() override;
    // Sends the new token to the API host (no retry); it becomes the channel's token once the
    // host accepts it. 0, or -1 with onError(2, "") for a null token. Calling thread.
    int renewToken(const char* token) override;
    // Live channels only (else -1); the change runs on the engine thread, which reports
    // onClientRoleChanged and, when joined, tells the room.
    int setClientRole(int role) override;

    // Publishes the camera (and microphone) of the source; waits for the body: 0, 5 when the
    // media engine has the camera in use, -1 without a media engine, -1 with onError(113, "")
    // when not joined. In a live channel the role becomes host first. A leave's pause counts
    // as not joined: the body would run after the tail, out of the room.
    int publish(const char* sourceId) override;
    // Withdraws the source's streams on the engine thread; 0, or -1 (with onError(113, "")
    // when not joined, without a media engine). A leave's pause counts as not joined; a body
    // posted from another thread that comes to run after a leave only reports onError(113, "").
    int unpublish(const char* sourceId) override;
    // The stream information published with the source from now on. Calling thread; 0.
    int setPublishStreamInfo(const char* info, const char* sourceId) override;
    // "subscribe" for another member's stream, run on the engine thread while the caller
    // waits: 0 sent, -1 when no stream carries the connection id (none does during a leave's
    // pause: the leave has emptied the stream table).
    int subscribe(const char* connectionId) override;
    // "unsubscribe" likewise, and no retry subscribes the connection again; always 0.
    int unsubscribe(const char* connectionId) override;

    // Remote muting, render modes and stream types (RemoteMediaControls, which names the
    // threads).
    int setRemoteRenderMode(const char* target, int renderMode, int mirrorMode) override;
    int muteAllRemoteAudioStreams(bool mute) override;
    int muteRemoteAudioStream(const char* uid, bool mute) override;
    int muteAllRemoteVideoStreams(bool mute) override;
    int muteRemoteVideoStream(const char* uid, bool mute) override;
    int muteRemoteVideoByStream(const char* connectionId, bool mute) override;
    int setRemoteVideoStreamType(const char* uid, int streamType) override;
    int setRemoteDefaultVideoStreamType(int streamType) override;

    // ---- Movies (MoviePlayback) and screen sharing (ScreenCapture); each names its thread
    // there: start and stop of a movie wait for the engine thread, pause and resume and the
    // screen starts and stop are posted, the rest runs on the calling thread.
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
    int startSpeakerCaptureWhileSharing() override;
    int stopSpeakerCaptureWhileSharing() override;
    // The user's playback volume (PlaybackVolumes), set on the engine thread while the caller
    // waits.
    int adjustUserPlaybackSignalVolume(const char* uid, int volume) override;

    // ---- Audio effects (ChannelEffects). Calling thread: none is posted to the engine thread.
    int playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan,
                   int gain, bool publish, int value1, int value2, int value3,
                   int value4) override;
    int stopEffect(int soundId) override;
    int stopAllEffects() override;
    int preloadEffect(int soundId, const char* filePath) override;
    int unloadEffect(int soundId) override;
    int pauseEffect(int soundId) override;
    int pauseAllEffects() override;
    int resumeEffect(int soundId) override;
    int resumeAllEffects() override;
    int getEffectsVolume() override;
    int setEffectsVolume(int volume) override;
    int setVolumeOfEffect(int soundId, int volume) override;
    // ---- Files of the server's library (LibraryFiles). Any thread except inside a body of this
    // channel's engine thread that another thread waits on: the caller waits for the body on the
    // engine thread (run at once there). seek and pause answer 0.
    int playAVFileFromLibrary(const char* url, const char* streamInfo) override;
    int unplayAVFileFromLibrary(const char* url) override;
    int seekAVFileFromLibrary(const char* url, uint64_t position) override;
    int pauseAVFileFromLibrary(const char* url, bool pause) override;
    // Outside IOrvoChannel, for the engine: the users the library file of uid goes to.
    int setAVFileFromLibraryToID(const char* url, const char* toID, const char* uid);
    // The engine's volume-indication tick: the channel's speakers to the application
    // (SpeakerVolumeReport). Runs at once on the engine thread, else posted.
    void reportSpeakersVolume();

    // ---- Room messages (RoomMessageSenders, ServerRecordControl), CDN push and live
    // transcoding (CdnPushRequests), media relay (MediaRelayRequests). Calling thread: the
    // join step and the leave's pause are read atomically (a pause counts as not joined) and
    // the message goes to the transport from this thread, under the gate that a leave closes
    // before "leaveRoom" (RoomSendGate): 0 means it went out ahead of "leaveRoom".
    int setProperty(const char* id, const char* toID, const char* propertiesJson) override;
    int sendChatMsg(const char* toID, const char* msg, const char* extraDataJson) override;
    int pubMsg(const char* name, const char* id, const char* toID, const char* dataJson,
               const char* associatedUserID, const char* associatedMsgID, bool save,
               const char* extraDataJson) override;
    int delMsg(const char* name, const char* id, const char* toID) override;
    int delMsg2(const char* name, const char* id, const char* toID,
                const char* dataJson) override;
    int sendCustomMessage(const char* name, const char* dataJson) override;
    int evictUser(const char* id, int reason) override;
    int setSignalServerTranslateLanguage(const char* id, const char* language) override;
    int requestChatTranslation(const char* msg, const char* language) override;
    // Server recording ("RecordControl"); outside IOrvoChannel, for the engine.
    int startServerRecord(int recordType, int convert, int layout);
    int stopServerRecord();
    int pauseServerRecord();
    int resumeServerRecord();
    int addPublishStreamUrl(const char* url) override;
    int removePublishStreamUrl(const char* url) override;
    int setLiveTranscoding(const LiveTranscoding* settings) override;
    int setLiveTranscodingJson(const char* json) override;
    int startChannelMediaRelay(const ChannelMediaRelayConfiguration* config) override;
    int updateChannelMediaRelay(const ChannelMediaRelayConfiguration* config) override;
    int startChannelMediaRelayJson(const char* json) override;
    int updateChannelMediaRelayJson(const char* json) override;
    int stopChannelMediaRelay() override;

    // ---- Other rooms (OtherRooms); outside IOrvoChannel, for the engine. Any thread except
    // inside a body of this channel's engine thread that another thread waits on: the caller
    // waits for the body on the engine thread (run at once there).
    int joinOtherChannel(const char* channelId, const char* options);
    int leaveOtherChannel(const char* options);
    int sendSassMsg2Server(const char* text, const char* json);
    // ---- Publications to chosen users (PublishTargets); same threads as above. toId is a
    // JSON text naming the users (empty: everyone); one that is not JSON gives 2; not joined
    // (a leave's pause counts) gives onError(113, "") and 113.
    int setPublishToID(const char* sourceId, const char* toId);
    // publish with a target: in a live broadcast the role becomes host first; not joined gives
    // onError(113, "") and -1; else the publication's result (5: the camera is in use).
    int publishWithToID(const char* sourceId, const char* toId);

    // ---- Reference count of all bases (any thread). ----
    int AddRef() override { return RefCountedBase::AddRef(); }
    int Release() override { return RefCountedBase::Release(); }

    // ---- Observer entries (reactor threads): check, copy, post. ----
    void OnApiResult(const HttpApiRequest& request, const HttpApiResponse& response,
                     uint32_t attempts) override;
    void OnConnected(const char* name) override;
    void OnRecvAck(const char* name, const SignalMessage& sent, const SignalMessage& ack) override;
    void OnRecvNotify(const char* name, const SignalMessage& message) override;
    void OnError(const char* name, int32_t code) override;
    void OnBye(const char* name) override;

    // ---- IChannelCore (the collaborators' view of the channel). ----
    bool onEngineThread() const override;
    void post(std::function<void()> body) override { runOrPost(std::move(body)); }
    int waitOnEngineThread(std::function<int()> body) override {
        return runAndWait(std::move(body));
    }
    const std::string& roomId() const override { return channelId_; }
    const std::string& localUserId() const override { return userId_; }
    std::string logIds() const override;
    ChannelNotifier& notifier() override { return notifier_; }
    ChannelSignalling& signalling() override { return signalling_; }
    ChannelTimers& timers() override { return timers_; }
    ChannelReports& reports() override { return reports_; }
    const DeviceStatusTables& deviceStatus() const override {
        return deviceEvents_.statusTables();
    }
    bool released() const override { return released_.load(); }
    bool roomUnderWay() const override;
    bool connectSignalSession(const std::string& host, uint16_t port, bool joinAtOnce) override;
    void closeSignalSession() override;
    void restartJoinClock(int64_t nowMs) override { join_.restartJoinClock(nowMs); }
    void afterLeave(std::function<void()> continuation) override {
        leave_.afterLeave(std::move(continuation));
    }
    void postDelayed(int ms, std::function<void()> task) override;
    bool sendApiRequest(const HttpApiRequest& request, bool retryOnFailure) override;
    const std::string& appId() const override { return appId_; }
    const std::string& apiHost() const override { return apiHost_; }
    IMediaEngine* mediaEngine() const override;
    MediaEngineHold::Use useMediaEngine() const override {
        return MediaEngineHold::Use(mediaHold_.load());
    }
    IChannelTime& time() const override { return *time_; }
    bool cdnLivePusher() const override { return join_.cdnLivePusher(); }
    const std::string& bundleId() const override { return bundleId_; }
    const SdkClientInfo& clientInfo() const override { return clientInfo_; }
    int channelProfile() const override { return channelProfile_.load(); }
    IChannelOwner* owner() const override { return owner_.load(); }
    void setJoinChannelStep(JoinStep step) override;
    JoinStep currentJoinStep() const override { return joinStep_.load(); }
    bool handOverInRoom(const std::function<void()>& handOver) override {
        return sendGate_.passIfOpen(handOver);
    }
    void onSocketNotify_i(const std::string& event, const JsonValue& body) override;
    void endMembershipByServer() override { membershipEndedByServer_.store(true); }
    const RtcStats& runningStats() const override { return statistics_.lastReport(); }
    void markEvicted() override { evicted_.store(true); }
    // Drops the reference of the engine's channel map, once.
    void dropOwnerReference();
    // Any thread: runs on the engine thread, at once when called there.
    void setConnectionState(int state, int reason) override;
    // Any thread, as setConnectionState. Returns 0.
    int onError(int code, std::string message) override;
    // True for the network-test channel. Any thread.
    virtual bool isTestChannel() const { return false; }
    // A media connection's StreamState reported to the retry table.
    void innerStreamState(const std::string& connectionId, int state, int reason) override;
    bool multiStreamEnabled() const override { return multiStreamEnabled_.load(); }
    bool muteAllRemoteAudio() const override { return remoteMedia_.muteAllRemoteAudio(); }
    bool muteAllRemoteVideo() const override { return remoteMedia_.muteAllRemoteVideo(); }
    int32_t remoteVideoStreamTypeFor(const std::string& uid) const override;
    int sendVideoLayerSwitch(const std::string& streamId, int streamType) override;
    int checkAckResult(const std::string& event, const JsonArray& args) override {
        return join_.checkAckResult(event, args);
    }
    void sendPublishCMD(bool track, const std::string& connectionId, const std::string& type,
                        const std::string& sourceId, const std::string& streamInfo) override {
        publisher_.sendPublishCMD(track, connectionId, type, sourceId, streamInfo);
    }
    void sendUnPublishCMD(bool untrack, const std::string& connectionId, int reason,
                          bool takeMapping) override {
        publisher_.sendUnPublishCMD(untrack, connectionId, reason, takeMapping);
    }
    int sendSubscribeCMD(const std::string& connectionId) override {
        return subscriptions_.sendSubscribeCMD(connectionId);
    }
    int sendUnSubscribeCMD(const std::string& connectionId, int reason) override {
        return subscriptions_.sendUnSubscribeCMD(connectionId, reason);
    }
    int sendChangeStreamToIDCMD(const std::string& connectionId,
                                const std::string& toId) override {
        return targets_.sendChangeStreamToIDCMD(connectionId, toId);
    }
    void publishAgainAfterRejoin() override;
    void ownPublicationAnswered(const std::string& connectionId, bool accepted) override {
        departures_.ownPublicationAnswered(connectionId, accepted);
    }
    void ownPublicationWithdrawn(const std::string& connectionId) override {
        departures_.ownPublicationWithdrawn(connectionId);
    }
    // Device and first-frame events (DeviceEvents).
    void onRemoteVideoStateChanged(const std::string& uid, const std::string& type,
                                   const std::string& connectionId, int state,
                                   int reason) override;
    void onRemoteAudioStateChanged(const std::string& connectionId, const std::string& uid,
                                   int state, int reason, int extra) override;
    // The library files' status and progress (LibraryFiles).
    void onAVFileFromLibraryStatus(const std::string& uid, const std::string& sourceId,
                                   const std::string& connectionId, int status) override {
        libraryFiles_.onAVFileFromLibraryStatus_i(uid, sourceId, connectionId, status);
    }
    void onAVFileFromLibraryProgress(const std::string& uid, const std::string& sourceId,
                                     const std::string& connectionId, int64_t position) override {
        libraryFiles_.onAVFileFromLibraryProgress_i(uid, sourceId, connectionId, position);
    }
    void onLibraryFileAccepted(const std::string& connectionId) override {
        libraryFiles_.onFileAccepted_i(connectionId);
    }
    void onLibraryFilePauseListed(const std::string& connectionId, bool paused) override {
        libraryFiles_.onFilePauseListed_i(connectionId, paused);
    }
    // ---- IEngineMediaChannel: the media engine's events and the media controls' entry points
    // (their threads are on the interface).
    int muteLocalAudioStream(bool mute) override;
    int muteLocalVideoStream(bool mute, const char* sourceId) override;
    int setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                     const char* sourceId) override;
    void processAudioFrame(const char* uid, AudioFrame* frame) override;
    void onLocalVideoStats(const char* sourceText, const char* mediaTypeName,
                           const char* connectionId, const LocalVideoStats& stats, int interval,
                           int value) override;
    void onRemoteVideoStats(const char* uid, const char* mediaTypeName, const char* streamText,
                            const RemoteVideoStats& stats, int interval) override;
    void onLocalAudioStats(const LocalAudioStats& stats, int value) override;
    void onRemoteAudioStats(const RemoteAudioStats& stats) override;
    void onNetworkQuality(const std::string& id, const std::string& connectionId, int quality1,
                          int quality2, bool deliver) override;
    void onRtcStats() override;
    void onOfferGenerated(const std::string& sdp, const std::string& connectionId,
                          int direction) override;
    void onIceCandidate(const std::string& candidate, const std::string& sdpMid,
                        int sdpMLineIndex, const std::string& connectionId,
                        int direction) override;
    void OnRenegotiationNeeded(const std::string& connectionId) override;
    void onIceStatusChanged(const std::string& connectionId, int state) override;
    void onConnectionStatusChanged(const std::string& connectionId, int status) override;
    void onLocalVideoStateChanged(int state, int error, const std::string& deviceId) override;
    void onLocalAudioStateChanged(int state, int error) override;
    void onFirstRemoteVideoFrame(const std::string& uid, const std::string& ignored,
                                 const std::string& mediaTypeName, const std::string& streamId,
                                 int width, int height) override;
    void onRemoteVideoSizeChange(const std::string& uid, const std::string& mediaTypeName,
                                 const std::string& connectionId, int width,
                                 int height) override;
    void onFirstRemoteAudioFrame(const std::string& uid) override;
    void onMovieStateChanged(const std::string& movie, const std::string& text, int state,
                             int reason) override;
    void onMoviePublish(const std::string& connectionId, const std::string& movieKey,
                        bool publish, const std::string& streamInfo) override;
    void onMovieFinish(const std::string& movieKey) override;
    void onMovieProgress(const std::string& movie, int value1, int value2, int value3,
                         int value4) override;
    void onAudioEffectFinish(int soundId) override;
    void OnSharedWindowClosed(WindowId windowId) override;
    void onStreamMessage(const std::string& text, const std::string& ignored, int ignoredValue,
                         StreamMessageBytes bytes) override;

    // Runs the publication of the source on the engine thread: its result when called there,
    // else 0 and posted. toId names the users it goes to (empty: everyone).
    virtual int publish_i(const std::string& sourceId, const std::string& toId);
    // The echo test's "delay" of every later "subscribe" until the next leave. Engine thread.
    void setSubscribeDelaySec(int seconds) { subscriptions_.setSubscribeDelaySec(seconds); }
    // Whether a "publish" of the connection waits for (or has) its acknowledgement. Any thread.
    bool isTrackedPublication(const std::string& connectionId) const {
        return publisher_.isTracked(connectionId);
    }
    // Engine thread.
    size_t streamCount() const { return streams_.streamCount(); }
    // The application's own event report (the engine forwards it to the default channel):
    // sent on the engine thread with the channel's members set over the application's. Returns
    // 0 at once; a text that is not JSON reaches the application as onError(2, ...).
    int eventReport(const char* json);

    // ---- The leave's pause (engine thread). ----
    // A leave sends "leaveRoom" at once and runs its tail (closing the session, the callbacks,
    // the media engine steps) kLeavePauseMs later as a delayed task; the engine thread serves
    // other work meanwhile. Bodies of this channel that come during the pause are queued and
    // run after the tail, in the order they were called.
    // True from "leaveRoom" until the tail ran. Any thread.
    bool leavePausing() const override { return leave_.pausing(); }
    bool pausedInLeaveHere() const override { return onEngineThread() && leave_.pausing(); }
    // done runs at once when no leave is pausing, else right after the tail and the bodies
    // queued behind it.
    void whenIdle(std::function<void()> done) { leave_.whenIdle(std::move(done)); }
    // The bodies queued behind the pause so far.
    size_t pausedBodyCount() const { return leave_.queuedBodies(); }

    // ---- Engine thread. ----
    // The three argument shapes of a signalling command to the session `name`: "[null]",
    // "[body]" and "[first, second]". Nothing is sent for an empty name or event, without a
    // signalling client, or when a JSON text comes out empty. The tag stays local.
    void sendSignalMessageNoArgs(const std::string& name, const std::string& event, bool needAck,
                                 const std::string& tag) {
        signalling_.sendSignalMessageNoArgs(name, event, needAck, tag);
    }
    void sendSignalMessage(const std::string& name, const std::string& event,
                           const JsonValue& body, bool needAck, const std::string& tag) {
        signalling_.sendSignalMessage(name, event, body, needAck, tag);
    }
    void sendSignalMessage2(const std::string& name, const std::string& event,
                            const JsonValue& first, const JsonValue& second, bool needAck,
                            const std::string& tag) {
        signalling_.sendSignalMessage2(name, event, first, second, needAck, tag);
    }
    const ChannelSessionInfo& sessionInfo() const override { return sessionInfo_; }
    ChannelSessionInfo& session() override { return sessionInfo_; }
    const std::string& userIdRef() const { return userId_; }
    // The user id of the last join, for readers on other threads. Any thread.
    std::string localUserIdCopy() const override;
    // The join step's number (JoinStep), for the engine and tests. Any thread.
    int joinStep() const { return static_cast<int>(joinStep_.load()); }
    const std::string& tokenRef() const { return tokens_.token(); }
    size_t remoteUserCount() { return remoteUsers_.count(); }
    const ConnectionRetryMgr& retryTable() const { return retry_.table(); }
    // False when the retry table kept its entry unchanged.
    bool innerStreamState_i(std::string connectionId, int state, int reason) override;

protected:
    explicit OrvoChannelImpl(const std::string& channelId);
    ~OrvoChannelImpl() override;

    // ---- Hooks that the network-test channel replaces (engine thread). ----
    // 0 started, 17 a join is running or done, 2 a refused channel id, user id or token.
    // options null keeps the four join flags (joinChannelEx).
    virtual int joinChannel_i(std::string token, std::string channelId, std::string info,
                              std::string uid, bool cdnLivePusher, bool localRecorder,
                              bool cloudMediaSource, std::optional<JoinChannelOptions> options);
    void leaveChannel_i(bool notify, bool quit) override;
    std::string getChannelType() const override;
    virtual void releaseTimers();
    int parseSerialInfo(const JsonObject& answer) override;
    virtual void handleSubscribeResult(const std::string& event, const JsonValue& json,
                                       const std::string& tag);
    // The own streams that are never subscribed back: all but library files.
    bool isLocalUserStream(const std::string& uid, const std::string& type) override;
    std::string mapStreamToConnectionId(const std::string& connectionId, int direction) override;
    // A subscription shares the entry of its stream's connection.
    std::string subscriptionRetryKey(const std::string& connectionId) override {
        return connectionId;
    }
    // Nothing is added to a negotiation message, the media engine's connection id is the
    // channel's, and a source's bandwidth follows its format (LocalStreamUpdates).
    void amendSignalingMessage(JsonObject& /*message*/, int /*direction*/) override {}
    std::string mapConnectionToStreamId(const std::string& connectionId) override {
        return connectionId;
    }
    int getVideoBitrate(const std::string& sourceId, const std::string& type) override {
        return localStreams_.getVideoBitrate(sourceId, type);
    }
    void onSubscribeFailed() override {}
    void onPublishFailed() override {}
    // The completion of a first join: the join callbacks and the auto-publish hand-off.
    void handleJoinChannelResult_ii() override;
    // The channel's own delivery: onNetworkQuality to the application, without connectionId.
    void notifyNetworkQuality(const std::string& id, const std::string& connectionId,
                              int quality1, int quality2) override;
    // After a rejoin: the screen, movies and library files that went on through the line loss
    // are published again; a capture that ended meanwhile ends the sharing. Engine thread.
    void publishKeptSourcesAgain();

private:
    using TimerTag = IChannelTime::TimerTag;

    // Runs body at once on the engine thread, else posts it holding a reference; dropped
    // without an engine thread or invoker.
    // During a leave's pause the body is queued behind its tail instead.
    template <class Body>
    void runOrPost(Body&& body) {
        runOrPostThrough(&LeaveSequence::runOrQueue, std::forward<Body>(body));
    }
    // As runOrPost, but a body that comes during a leave's pause is dropped: for notifications
    // of the signalling session, which the tail closes (they would find it gone), so that a
    // server cannot grow the queue behind the tail.
    template <class Body>
    void runOrPostUnlessPausing(Body&& body) {
        runOrPostThrough(&LeaveSequence::runUnlessPausing, std::forward<Body>(body));
    }
    // The body reaches the leave sequence through `admit` on the engine thread.
    template <class Body>
    void runOrPostThrough(void (LeaveSequence::*admit)(std::function<void()>), Body&& body) {
        Thread* thread = workerThread_.load();
        if (thread && thread->IsCurrent()) {
            (leave_.*admit)(std::forward<Body>(body));
            return;
        }
        std::shared_ptr<AsyncInvoker> invoker = std::atomic_load(&invoker_);
        if (!thread || !invoker)
            return;
        invoker->AsyncInvoke(thread, [self = RefPtr<OrvoChannelImpl>(this), admit,
                                      body = std::forward<Body>(body)]() mutable {
            (self->leave_.*admit)(std::move(body));
        });
    }
    // Runs body on the engine thread and returns its result: at once when called there, also
    // during a leave's pause (the body then finds the channel out of the room and answers as
    // out of it, at the call), else posted and waited for (not a blocking Invoke: behind a
    // pause the body runs only after the tail). -1 without an engine thread.
    template <class Body>
    int runAndWait(Body body) {
        Thread* thread = workerThread_.load();
        if (!thread)
            return kOrvoFailed;
        if (thread->IsCurrent())
            return body();
        // A body that a stopped engine thread dropped must not read as a success.
        TaskCompletion<std::optional<int>> completion;
        runOrPost([body = std::move(body), done = completion.finisher()] { done.finish(body()); });
        return completion.wait().value_or(kOrvoFailed);
    }
    // Sends nothing itself: the tail runs kLeavePauseMs from now, holding a reference.
    void startLeavePause(std::function<void()> tail);

    void applyContext_i(const ChannelContext& context);
    int release_i();
    // Leaves for good without notification; a channel that is not in the room only stops.
    void quit_i();
    void setConnectionState_i(int state, int reason);
    void onError_i(int code, const std::string& message);
    void makeIdIfEmpty(const std::string& uid);
    void cancelApiRequests();
    // Empties the room's tables; the faders of the users are deleted under their lock. Gives
    // the ids of the users that were in the table.
    // forgetPublications: the application's publications and the roster it was told end with
    // the room (not so for a reconnection, whose rejoin publishes them again and reports who
    // left meanwhile).
    std::vector<std::string> clearRoomTables(bool forgetPublications);

    // Observer bodies; a stale generation means the request or session was dropped since.
    void asyncOnApiResult(const HttpApiRequest& request, const HttpApiResponse& response,
                          uint32_t attempts, uint64_t generation);
    void asyncOnConnected(const std::string& name, uint64_t generation);
    void asyncOnRecvAck(const std::string& name, const SignalMessage& sent,
                        const SignalMessage& ack, uint64_t generation);
    void asyncOnRecvNotify(const std::string& name, const SignalMessage& message,
                           uint64_t generation);
    void asyncOnError(const std::string& name, int32_t code, uint64_t generation);
    void asyncOnBye(const std::string& name, uint64_t generation);
    // The acknowledgement of `sent`, read (null for an answer the channel reads as failed).
    void handleAck(const SignalMessage& sent, JsonValue json);
    // No answer to `sent` will come, or none that can be read: a join or a move waiting for it
    // ends (cause names the finding in the reconnect report).
    void answerNeverComes(const SignalMessage& sent, const std::string& cause);
    // The transport refused `sent`, which wanted an answer (the signalling's refusal handler;
    // the sender's thread).
    void onMessageRefused(const SignalMessage& sent);
    void asyncOnMessageRefused(const SignalMessage& sent, uint64_t generation);
    // Posts body behind what the engine thread holds, also from the engine thread: for a body
    // its caller must have finished first. Dropped as runOrPost drops.
    void postBehind(std::function<void()> body);
    void handleSetProperty(const JsonValue& body);
    void handleForceReconnect();

    void handleJoinFailure(int result) override;

    void tickConnectionRetry();

    // Each tick of the timers names its timer by the tag it carries (a timer thread).
    void onTimer(TimerTag tag);

    void handlePubMsg(const JsonObject& message, bool fromJoinList) override {
        notifications_.handlePubMsg(message, fromJoinList);
    }
    void handleNegociationCMD(const JsonValue& body) { negotiation_.handleNegociationCMD(body); }
    void handleSDK_C2SMsg(const JsonValue& body) override {
        notifications_.handleSDK_C2SMsg(body);
    }
    void handleSetLiveTranscoding(const JsonValue& body) override {
        cdnNotifications_.handleSetLiveTranscoding(body);
    }
    bool pushRemovalAwaited(const std::string& url) const override {
        return pushRemovals_.awaited(url);
    }
    void settlePushRemovals(bool listed, const std::vector<std::string>& urls) override {
        cdnNotifications_.settleRemovals(listed, urls);
    }
    void forgetPushRemovals() override { pushRemovals_.forget(); }

    // The handlers (see ChannelNotifier) and the owner: written by the engine or the
    // application on other threads, read on the engine thread.
    ChannelNotifier notifier_{this};
    ChannelSignalling signalling_{[this](const SignalMessage& sent) { onMessageRefused(sent); }};
    std::atomic<IChannelOwner*> owner_{nullptr};
    std::atomic<Thread*> workerThread_{nullptr};
    std::atomic<MediaEngineHold*> mediaHold_{nullptr};
    std::shared_ptr<AsyncInvoker> invoker_;  // atomic_load / atomic_store only

    // Guards connectionState_ only: held to store or read it, never across a callback.
    CriticalSection stateLock_;
    int32_t connectionState_ = kConnectionStateDisconnected;
    // Guards userIdCopy_ only, the copy of userId_ that other threads read.
    mutable CriticalSection userIdCopyLock_;
    std::string userIdCopy_;

    // Engine thread from here on, unless atomic.
    HttpTransferClient* transferClient_ = nullptr;
    IApiTransport* apiTransport_ = nullptr;
    IChannelTime* time_;
    std::string appId_;
    std::string channelId_;
    std::string userId_;
    std::string apiHost_;
    std::string versionBanner_;
    std::string bundleId_;
    SdkClientInfo clientInfo_;
    // The channel's one CPU meter: the statistics and the device report each read the usage
    // since whichever of them read it last.
    os::ProcessCpuMeter processMetrics_;
    ChannelReports reports_{*this, processMetrics_};
    ChannelSessionInfo sessionInfo_;
    ChannelTimers timers_{*time_, [this](TimerTag tag) { onTimer(tag); }};
    TokenRenewal tokens_{*this};
    ClientRoleControl roles_{*this};
    StreamMap streams_;
    StreamRetry retry_{*this, streams_};
    Subscriptions subscriptions_{*this, streams_};
    RemoteStreams remoteStreams_{*this, streams_, subscriptions_};
    RemoteMediaControls remoteMedia_{*this, streams_};
    DeviceEvents deviceEvents_{*this, streams_, remoteStreams_};
    LocalPublisher publisher_{*this, streams_, retry_};
    LocalStreamUpdates localStreams_{*this, streams_, remoteStreams_};
    ConnectionStatus connectionStatus_{*this, streams_, remoteStreams_, localStreams_};
    MediaNegotiation negotiation_{*this, streams_, remoteStreams_, connectionStatus_};
    PublishTargets targets_{*this, streams_, retry_, publisher_};
    RemoteUsers remoteUsers_{*this};
    RoomDepartures departures_{*this, remoteUsers_, streams_, remoteStreams_, publisher_};
    std::atomic<JoinStep> joinStep_{JoinStep::kIdle};
    // Open from the join's acknowledgement until a leave begins (RoomSendGate).
    RoomSendGate sendGate_;
    LeaveSequence leave_{*this};
    SignalLines lines_{*this};
    JoinFlow join_{*this, lines_, tokens_, roles_,
                   remoteUsers_, retry_, departures_, otherRooms_};
    PlaybackVolumes volumes_{*this, remoteUsers_};
    ChannelStatistics statistics_{*this, join_, streams_, remoteUsers_, processMetrics_};
    RoomMessageSenders messages_{*this};
    ServerRecordControl recording_{*this, messages_};
    PushRemovals pushRemovals_;
    CdnPushRequests cdnPush_{*this, pushRemovals_};
    MediaRelayRequests relay_{*this};
    OtherRooms otherRooms_{*this};
    RoomNotifications notifications_{*this};
    CdnNotifications cdnNotifications_{*this, pushRemovals_};
    MoviePlayback movies_{*this};
    ScreenCapture screen_{*this};
    PlaybackEvents playbackEvents_{*this};
    ChannelEffects effects_{*this};
    SpeakerVolumeReport speakers_{*this};
    LibraryFiles libraryFiles_{*this, streams_, targets_};
    // Set by an eviction, taken by the next leave.
    std::atomic<bool> membershipEndedByServer_{false};
    bool sessionOpen_ = false;
    // Engine thread: "joinRoom" waits for the session's connection report.
    bool joinWaitsForConnection_ = false;
    std::atomic<int32_t> channelProfile_{kChannelProfileCommunication};  // read by setClientRole
    std::atomic<bool> multiStreamEnabled_{false};
    std::atomic<bool> autoPublishAudio_{false};
    std::atomic<bool> autoPublishVideo_{false};
    std::atomic<bool> released_{false};
    std::atomic<bool> releaseRequested_{false};
    std::atomic<bool> ownerReferenceDropped_{false};
    // Set once the server evicted the local user from this (non-default) channel.
    std::atomic<bool> evicted_{false};
    // Raised on the engine thread after the channel cancelled its requests or closed its
    // session; an answer or event posted before carries the older value and is dropped.
    std::atomic<uint64_t> apiGeneration_{0};
    std::atomic<uint64_t> sessionGeneration_{0};
};

} // namespace orvo
