#pragma once

#include "OrvoExport.h"
#include "OrvoRecords.h"
#include "OrvoStats.h"

#include <cstdint>

namespace orvo {

/// The application's handler of engine events and of the default channel's room events, given
/// to IOrvoEngine::initialize or registerEventHandler. The order of the operations is part of
/// the binary contract with the application; every operation has an empty default body.
/// Thread: called on the engine thread "OrvoEngineImplThread" (onDecompressResult on
/// "decompress_thread"); a handler may call back into the engine; a handler that blocks holds
/// up the engine. Texts and records are valid only during the call.
/// Lifetime: not owned; keep it alive until unregisterEventHandler returned or the engine was
/// released.
class ORVO_API IOrvoEngineEventHandler {
public:
    /// The default channel's connection state changed (a ConnectionState and its reason).
    virtual void onChannelConnectionState(int /*state*/, int /*reason*/) {}
    /// The default channel gave up reconnecting.
    virtual void onConnectionLost() {}
    /// The default channel joined; elapsedMs since the join started.
    virtual void onJoinChannelSuccess(const char* /*channelId*/, const char* /*uid*/,
                                      int /*elapsedMs*/) {}
    /// The default channel joined again after a line loss. The sources the application had published and
    /// not withdrawn are published again; users and streams that left meanwhile are reported
    /// offline and unpublished once the room's lists have been replayed.
    virtual void onRejoinChannelSuccess(const char* /*channelId*/, const char* /*uid*/,
                                        int /*elapsedMs*/) {}
    /// A remote user is in the room; fromJoinList is 1 for a user listed in the join answer,
    /// fromChannelName may be null.
    virtual void onUserOnline(const char* /*uid*/, const char* /*properties*/,
                              int /*fromJoinList*/, const char* /*fromChannelName*/) {}
    /// A remote user left the room; reason as the server gives it, 0 when none is known (a user
    /// gone while the line was down, or left behind by a move to another room).
    virtual void onUserOffline(const char* /*uid*/, int /*reason*/) {}
    /// The default channel left the room it had joined; its final statistics.
    virtual void onLeaveChannel(const RtcStats* /*stats*/) {}
    /// The default channel's client role changed.
    virtual void onClientRoleChanged(int /*oldRole*/, int /*newRole*/) {}
    /// Comes in separate calls each interval of enableAudioVolumeIndication. First the local
    /// speaker alone: count 1, totalVolume its level. Then the default channel's speakers as
    /// the media engine ranks them, loudest first: up to 3 entries (count says how many), and
    /// totalVolume the average over every speaker the media engine counted (0 for none).
    virtual void onSpeakerVolumes(const SpeakerVolumeInfo* /*speakers*/, unsigned /*count*/,
                                  int /*totalVolume*/) {}
    /// On the engine thread, in an interval of enableAudioVolumeIndication, just before the
    /// default channel's onSpeakerVolumes of that interval: the user id given most often as the
    /// first (loudest) entry of the channel's last eight speaker reports changed (of ids tied at
    /// the top, the one that reached the count first, counting from the newest report). uid is
    /// that id as the media engine gave it, cut to fit its entry's field (the local user's own id
    /// when the media engine ranks the local user first); empty once none of the last eight
    /// reports had a speaker. The count goes on across the channel's leaves and joins.
    virtual void onActiveSpeaker(const char* /*uid*/) {}
    /// The volume or mute state of an audio device changed.
    virtual void onAudioDeviceVolumeChanged(int /*deviceType*/, int /*volume*/, bool /*muted*/) {}
    /// The first local video frame of a source was rendered.
    virtual void onFirstLocalVideoFrame(int /*width*/, int /*height*/, const char* /*sourceId*/) {}
    /// The first video frame of a remote stream was decoded (the media thread that decoded it
    /// hands it to the engine thread).
    virtual void onFirstRemoteVideoFrame(const char* /*uid*/, int /*mediaType*/,
                                         const char* /*streamId*/, int /*width*/,
                                         int /*height*/) {}
    /// A local video device changed its state.
    virtual void onLocalVideoStateChanged(int /*state*/, int /*error*/,
                                          const char* /*deviceId*/) {}
    /// A remote video stream changed its state; streamInfo is JSON text of an object whose member
    /// "StreamInfo" holds the attributes.
    virtual void onRemoteVideoStateChanged(const char* /*peerText*/, int /*mediaType*/,
                                           const char* /*connectionId*/, int /*state*/,
                                           int /*reason*/, const char* /*streamInfo*/) {}
    /// Statistics of a local video stream.
    virtual void onLocalVideoStats(const LocalVideoStats* /*stats*/) {}
    /// Statistics of a remote video stream.
    virtual void onRemoteVideoStats(const RemoteVideoStats* /*stats*/) {}
    /// Statistics of the local audio stream.
    virtual void onLocalAudioStats(const LocalAudioStats* /*stats*/) {}
    /// Statistics of a remote audio stream.
    virtual void onRemoteAudioStats(const RemoteAudioStats* /*stats*/) {}
    /// The local audio changed its state.
    virtual void onLocalAudioStateChanged(int /*state*/, int /*error*/) {}
    /// A remote user's audio changed its state.
    virtual void onRemoteAudioStateChanged(const char* /*uid*/, int /*state*/, int /*reason*/) {}
    /// The first local audio frame was sent.
    virtual void onFirstLocalAudioFrame() {}
    /// The first audio frame of a remote user was decoded.
    virtual void onFirstRemoteAudioFrame(const char* /*uid*/) {}
    /// A local source's picture size changed.
    virtual void onLocalVideoSizeChange(int /*width*/, int /*height*/, const char* /*sourceId*/) {}
    /// A remote stream's picture size changed.
    virtual void onRemoteVideoSizeChange(const char* /*peerText*/, int /*mediaType*/,
                                         const char* /*streamText*/, int /*width*/,
                                         int /*height*/) {}
    /// A video device was added, removed or changed its state.
    virtual void onVideoDeviceStateChanged(int /*deviceType*/, int /*state*/,
                                           const char* /*deviceId*/) {}
    /// An audio device was added, removed or changed its state.
    virtual void onAudioDeviceStateChanged(int /*deviceType*/, int /*state*/,
                                           const char* /*deviceId*/) {}
    /// The default channel's running statistics, once a second.
    virtual void onRtcStats(const RtcStats* /*stats*/) {}
    /// The network quality of a user, up and down.
    virtual void onNetworkQuality(const char* /*peerText*/, int /*quality1*/, int /*quality2*/) {}
    /// A media file changed its play state.
    virtual void onMovieStateChanged(const char* /*movie*/, int /*state*/, int /*reason*/) {}
    /// The first local video frame of a source, with its source id.
    virtual void onFirstLocalVideoFrameEx(int /*width*/, int /*height*/,
                                          const char* /*sourceId*/) {}
    /// The play progress of a media file; the four values are the media engine's, in its order.
    virtual void onMovieProgress(const char* /*movie*/, int /*value1*/, int /*value2*/,
                                 int /*value3*/, int /*value4*/) {}
    /// An audio effect finished playing.
    virtual void onAudioEffectFinish(int /*soundId*/) {}
    /// An error of the engine or the default channel: an ErrorCode and its text.
    virtual void onError(int /*code*/, const char* /*message*/) {}
    /// A remote user published a stream.
    virtual void onUserPublished(const char* /*uid*/, int /*mediaType*/,
                                 const char* /*connectionId*/) {}
    /// A remote user unpublished a stream.
    virtual void onUserUnpublished(const char* /*uid*/, int /*mediaType*/,
                                   const char* /*connectionId*/) {}
    /// The token expires soon; renew it with renewToken.
    virtual void onTokenPrivilegeWillExpire(const char* /*token*/) {}
    /// The token expired; the channel needs a new one.
    virtual void onRequestToken() {}
    /// Not called.
    virtual void reservedA() {}
    /// Not called.
    virtual void reservedB() {}
    /// A shared window was closed.
    virtual void OnSharedWindowClosed(WindowId /*windowId*/) {}
    /// The outcome of one decompress call. Runs on "decompress_thread".
    virtual void onDecompressResult(const char* /*zipPath*/, bool /*success*/) {}
    /// The quality an echo test measured.
    virtual void onNetworkTestQuality(int /*quality*/) {}
    /// The result of a last-mile probe.
    virtual void onLastmileProbeReport(const LastmileProbeResult* /*result*/) {}
    /// The room server changed a permission; kind 1 publishing, 2 subscribing.
    virtual void onPermissionControl(int /*kind*/, bool /*hasPermission*/) {}
    /// The room server's audit flagged a stream.
    virtual void onAuditAlertFromStream(const char* /*atTime*/, const char* /*channelId*/,
                                        const char* /*uid*/, const char* /*streamId*/,
                                        const char* /*desc*/) {}
    /// The room server's audit flagged a user without a stream.
    virtual void onAuditAlertNoStream(const char* /*atTime*/, const char* /*channelId*/,
                                      const char* /*uid*/, const char* /*desc*/) {}
    /// The room server's audit flagged a chat message.
    virtual void onAuditAlertFromChat(const char* /*atTime*/, const char* /*channelId*/,
                                      const char* /*uid*/, const char* /*desc*/) {}
    /// A voice clip was recorded.
    virtual void onMicRecordingFile(const char* /*text1*/, const char* /*text2*/, int /*value1*/,
                                    int /*value2*/) {}
    /// The text of a translateWavFileToText upload.
    virtual void onTranslateWavFileToTextResult(const char* /*wavPath*/, const char* /*text*/) {}
    /// A data message of a remote stream; data points to length bytes, not NUL-terminated.
    virtual void onStreamMessage(const char* /*peerText*/, const char* /*data*/, int /*length*/) {}
    /// The status of a file of the server's library.
    virtual void onAVFileFromLibraryStatus(const char* /*text1*/, const char* /*text2*/,
                                           int /*mediaType*/, const char* /*key*/,
                                           int /*status*/, const char* /*recorded*/) {}
    /// A file of the server's library changed its play state.
    virtual void onAVFileStateChanged(const char* /*uid*/, const char* /*sourceId*/,
                                      int /*mediaType*/, bool /*paused*/, int64_t /*position*/) {}
    /// The outcome of joinOtherChannel.
    virtual void onJoinOtherChannelResult(const char* /*otherChannelId*/, int /*result*/) {}
    /// Not called.
    virtual void reservedC() {}
    /// A CDN push address was added.
    virtual void onAddPublishStreamUrl(const char* /*url*/) {}
    /// A CDN push address was removed.
    virtual void onRemovePublishStreamUrl(const char* /*url*/) {}
    /// The live-transcoding settings that apply now.
    virtual void onSetLiveTranscoding(const LiveTranscoding* /*settings*/) {}
    /// The media relay to a channel changed its state.
    virtual void onChannelMediaRelayStateChanged(const char* /*destChannelName*/, int /*state*/,
                                                 int /*code*/) {}
    /// The room server closed the channel.
    virtual void onChannelForceClosed(const char* /*channelId*/, int /*reasonCode*/) {}
    /// The low 32 bits of the server's time stamp of the join; for the default channel only.
    virtual void onServerTimestamp(unsigned /*serverTs*/) {}
    /// After a first join of any channel: the document address the room server gave (JSON text,
    /// empty without one) and the room's serial id; the join signature never leaves the library.
    virtual void onJoinSignalInfo(const char* /*docAddress*/, const char* /*serialId*/) {}
    /// Room properties were set.
    virtual void onSetProperty(const char* /*id*/, const char* /*fromId*/,
                               const char* /*properties*/) {}
    /// A chat message arrived.
    virtual void onChatMessage(const char* /*fromId*/, const char* /*msg*/,
                               const char* /*extraData*/) {}
    /// A room message was published.
    virtual void onPubMsg(const char* /*id*/, const char* /*name*/, const char* /*fromId*/,
                          const char* /*toId*/, const char* /*data*/,
                          const char* /*associatedUserId*/, const char* /*associatedMsgId*/,
                          unsigned /*ts*/, const char* /*extraData*/, bool /*fromJoinList*/,
                          int64_t /*seq*/) {}
    /// A room message was deleted.
    virtual void onDelMsg(const char* /*id*/, const char* /*name*/, const char* /*fromId*/,
                          const char* /*toId*/, const char* /*associatedUserId*/,
                          const char* /*associatedMsgId*/, unsigned /*ts*/,
                          const char* /*data*/, int64_t /*seq*/) {}
    /// The room server evicted the local user.
    virtual void onLocalUserEvicted(int /*reason*/) {}
    /// The room server's recording changed.
    virtual void onRecordControl(const char* /*data*/) {}
    /// The room's message list has been replayed in full.
    virtual void onMsgListEnd() {}
    /// A chat message translated by the room server arrived.
    virtual void onTranslatedChatMessage(const char* /*fromId*/, const char* /*msg*/,
                                         const char* /*extraData*/) {}

protected:
    // The system never deletes a handler; the application owns it.
    ~IOrvoEngineEventHandler() = default;
};

} // namespace orvo
