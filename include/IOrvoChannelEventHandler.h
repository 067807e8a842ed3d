#pragma once

#include "OrvoExport.h"
#include "OrvoRecords.h"
#include "OrvoStats.h"

#include <cstdint>

namespace orvo {

class IOrvoChannel;

/// The application's handler of the room events of a channel it made with
/// IOrvoEngine::createChannel, given to IOrvoChannel::registerEventHandler. Each operation names
/// the reporting channel first, then the arguments of the IOrvoEngineEventHandler operation of
/// the same name. The order of the operations is part of the binary contract with the
/// application; every operation has an empty default body.
/// Thread: called on the engine thread "OrvoEngineImplThread"; a handler may call back into
/// the engine; a handler that blocks holds up the engine. Texts and records are valid only
/// during the call.
/// Lifetime: not owned; keep it alive while the channel may report to it.
class ORVO_API IOrvoChannelEventHandler {
public:
    /// Not called.
    virtual void reservedD() {}
    /// An error of the channel: an ErrorCode and its text.
    virtual void onError(IOrvoChannel* /*channel*/, int /*code*/, const char* /*message*/) {}
    /// The channel's connection state changed (a ConnectionState and its reason).
    virtual void onChannelConnectionState(IOrvoChannel* /*channel*/, int /*state*/,
                                          int /*reason*/) {}
    /// The channel gave up reconnecting.
    virtual void onConnectionLost(IOrvoChannel* /*channel*/) {}
    /// The channel joined; elapsedMs since the join started.
    virtual void onJoinChannelSuccess(IOrvoChannel* /*channel*/, const char* /*uid*/,
                                      int /*elapsedMs*/) {}
    /// The channel joined again after a line loss. The sources the application had published and
    /// not withdrawn are published again; users and streams that left meanwhile are reported
    /// offline and unpublished once the room's lists have been replayed.
    virtual void onRejoinChannelSuccess(IOrvoChannel* /*channel*/, const char* /*uid*/,
                                        int /*elapsedMs*/) {}
    /// The channel left the room it had joined; its final statistics.
    virtual void onLeaveChannel(IOrvoChannel* /*channel*/, const RtcStats* /*stats*/) {}
    /// The channel's client role changed.
    virtual void onClientRoleChanged(IOrvoChannel* /*channel*/, int /*oldRole*/,
                                     int /*newRole*/) {}
    /// A remote user is in the room; fromJoinList is 1 for a user listed in the join answer,
    /// fromChannelName may be null.
    virtual void onUserOnline(IOrvoChannel* /*channel*/, const char* /*uid*/,
                              const char* /*properties*/, int /*fromJoinList*/,
                              const char* /*fromChannelName*/) {}
    /// A remote user left the room; reason as the server gives it, 0 when none is known (a user
    /// gone while the line was down, or left behind by a move to another room).
    virtual void onUserOffline(IOrvoChannel* /*channel*/, const char* /*uid*/, int /*reason*/) {}
    /// The token expired; the channel needs a new one.
    virtual void onRequestToken(IOrvoChannel* /*channel*/) {}
    /// The token expires soon; renew it with renewToken.
    virtual void onTokenPrivilegeWillExpire(IOrvoChannel* /*channel*/, const char* /*token*/) {}
    /// The channel's running statistics, once a second.
    virtual void onRtcStats(IOrvoChannel* /*channel*/, const RtcStats* /*stats*/) {}
    /// The network quality of a user, up and down.
    virtual void onNetworkQuality(IOrvoChannel* /*channel*/, const char* /*peerText*/,
                                  int /*quality1*/, int /*quality2*/) {}
    /// Statistics of a remote video stream.
    virtual void onRemoteVideoStats(IOrvoChannel* /*channel*/, const RemoteVideoStats* /*stats*/) {
    }
    /// Statistics of a remote audio stream.
    virtual void onRemoteAudioStats(IOrvoChannel* /*channel*/, const RemoteAudioStats* /*stats*/) {
    }
    /// A remote user's audio changed its state.
    virtual void onRemoteAudioStateChanged(IOrvoChannel* /*channel*/, const char* /*uid*/,
                                           int /*state*/, int /*reason*/) {}
    /// The first video frame of a remote stream was decoded (the media thread that decoded it
    /// hands it to the engine thread).
    virtual void onFirstRemoteVideoFrame(IOrvoChannel* /*channel*/, const char* /*uid*/,
                                         int /*mediaType*/, const char* /*streamId*/,
                                         int /*width*/, int /*height*/) {}
    /// A remote stream's picture size changed.
    virtual void onRemoteVideoSizeChange(IOrvoChannel* /*channel*/, const char* /*peerText*/,
                                         int /*mediaType*/, const char* /*streamText*/,
                                         int /*width*/, int /*height*/) {}
    /// A remote video stream changed its state; streamInfo is JSON text of an object whose member
    /// "StreamInfo" holds the attributes.
    virtual void onRemoteVideoStateChanged(IOrvoChannel* /*channel*/, const char* /*peerText*/,
                                           int /*mediaType*/, const char* /*connectionId*/,
                                           int /*state*/, int /*reason*/,
                                           const char* /*streamInfo*/) {}
    /// The first audio frame of a remote user was decoded.
    virtual void onFirstRemoteAudioFrame(IOrvoChannel* /*channel*/, const char* /*uid*/) {}
    /// A media file changed its play state.
    virtual void onMovieStateChanged(IOrvoChannel* /*channel*/, const char* /*movie*/,
                                     int /*state*/, int /*reason*/) {}
    /// The play progress of a media file; the four values are the media engine's, in its order.
    virtual void onMovieProgress(IOrvoChannel* /*channel*/, const char* /*movie*/, int /*value1*/,
                                 int /*value2*/, int /*value3*/, int /*value4*/) {}
    /// An audio effect finished playing.
    virtual void onAudioEffectFinish(IOrvoChannel* /*channel*/, int /*soundId*/) {}
    /// A remote user published a stream.
    virtual void onUserPublished(IOrvoChannel* /*channel*/, const char* /*uid*/,
                                 int /*mediaType*/, const char* /*connectionId*/) {}
    /// A remote user unpublished a stream.
    virtual void onUserUnpublished(IOrvoChannel* /*channel*/, const char* /*uid*/,
                                   int /*mediaType*/, const char* /*connectionId*/) {}
    /// A shared window was closed.
    virtual void OnSharedWindowClosed(IOrvoChannel* /*channel*/, WindowId /*windowId*/) {}
    /// This channel's speakers each interval of the engine's enableAudioVolumeIndication, as
    /// the media engine ranks them, loudest first: up to 3 entries (count says how many), and
    /// totalVolume the average over every speaker the media engine counted (0 for none). The
    /// local speaker's own entry goes to the engine's handler only.
    virtual void onSpeakerVolumes(IOrvoChannel* /*channel*/, const SpeakerVolumeInfo* /*speakers*/,
                                  unsigned /*count*/, int /*totalVolume*/) {}
    /// On the engine thread, in an interval of the engine's enableAudioVolumeIndication, just
    /// before this channel's onSpeakerVolumes of that interval: the user id given most often as
    /// the first (loudest) entry of the channel's last eight speaker reports changed (of ids
    /// tied at the top, the one that reached the count first, counting from the newest report).
    /// uid is that id as the media engine gave it, cut to fit its entry's field (the local user's
    /// own id when the media engine ranks the local user first); empty once none of the last
    /// eight reports had a speaker. The count goes on across the channel's leaves and joins.
    virtual void onActiveSpeaker(IOrvoChannel* /*channel*/, const char* /*uid*/) {}
    /// A CDN push address was added.
    virtual void onAddPublishStreamUrl(IOrvoChannel* /*channel*/, const char* /*url*/) {}
    /// A CDN push address was removed.
    virtual void onRemovePublishStreamUrl(IOrvoChannel* /*channel*/, const char* /*url*/) {}
    /// The media relay of this channel changed its state (no destination name).
    virtual void onChannelMediaRelayStateChanged(IOrvoChannel* /*channel*/, int /*state*/,
                                                 int /*code*/) {}
    /// The live-transcoding settings that apply now.
    virtual void onSetLiveTranscoding(IOrvoChannel* /*channel*/,
                                      const LiveTranscoding* /*settings*/) {}
    /// The status of a file of the server's library.
    virtual void onAVFileFromLibraryStatus(IOrvoChannel* /*channel*/, const char* /*text1*/,
                                           const char* /*text2*/, int /*mediaType*/,
                                           const char* /*key*/, int /*status*/,
                                           const char* /*recorded*/) {}
    /// A file of the server's library changed its play state.
    virtual void onAVFileStateChanged(IOrvoChannel* /*channel*/, const char* /*uid*/,
                                      const char* /*sourceId*/, int /*mediaType*/,
                                      bool /*paused*/, int64_t /*position*/) {}
    /// A data message of a remote stream; data points to length bytes, not NUL-terminated.
    virtual void onStreamMessage(IOrvoChannel* /*channel*/, const char* /*peerText*/,
                                 const char* /*data*/, int /*length*/) {}
    /// Room properties were set.
    virtual void onSetProperty(IOrvoChannel* /*channel*/, const char* /*id*/,
                               const char* /*fromId*/, const char* /*properties*/) {}
    /// A chat message arrived.
    virtual void onChatMessage(IOrvoChannel* /*channel*/, const char* /*fromId*/,
                               const char* /*msg*/, const char* /*extraData*/) {}
    /// A room message was published.
    virtual void onPubMsg(IOrvoChannel* /*channel*/, const char* /*id*/, const char* /*name*/,
                          const char* /*fromId*/, const char* /*toId*/, const char* /*data*/,
                          const char* /*associatedUserId*/, const char* /*associatedMsgId*/,
                          unsigned /*ts*/, const char* /*extraData*/, bool /*fromJoinList*/,
                          int64_t /*seq*/) {}
    /// A room message was deleted.
    virtual void onDelMsg(IOrvoChannel* /*channel*/, const char* /*id*/, const char* /*name*/,
                          const char* /*fromId*/, const char* /*toId*/,
                          const char* /*associatedUserId*/, const char* /*associatedMsgId*/,
                          unsigned /*ts*/, const char* /*data*/, int64_t /*seq*/) {}
    /// The room server evicted the local user: the channel has left the room; it stays valid
    /// until release() and refuses a new join with onError(5).
    virtual void onLocalUserEvicted(IOrvoChannel* /*channel*/, int /*reason*/) {}
    /// The room server's recording changed.
    virtual void onRecordControl(IOrvoChannel* /*channel*/, const char* /*data*/) {}
    /// The room's message list has been replayed in full.
    virtual void onMsgListEnd(IOrvoChannel* /*channel*/) {}
    /// A chat message translated by the room server arrived.
    virtual void onTranslatedChatMessage(IOrvoChannel* /*channel*/, const char* /*fromId*/,
                                         const char* /*msg*/, const char* /*extraData*/) {}

protected:
    // The system never deletes a handler; the application owns it.
    ~IOrvoChannelEventHandler() = default;
};

} // namespace orvo
