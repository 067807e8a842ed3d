#pragma once

#include "OrvoExport.h"
#include "OrvoRecords.h"
#include "OrvoStats.h"

#include <cstdint>

namespace orvo {

class IOrvoChannel;

// The application's handler of the room events of a channel it made with
// IOrvoEngine::createChannel, given to IOrvoChannel::registerEventHandler. Each operation names
// the reporting channel first, then the arguments of the IOrvoEngineEventHandler operation of
// the same name. The order of the operations is part of the binary contract with the
// application; every operation has an empty default body.
// Thread: called on the engine thread "OrvoEngineImplThread" (onFirstRemoteVideoFrame on the
// media engine's thread); a handler may call back into the engine. Texts and records are valid
// only during the call.
// Lifetime: not owned; keep it alive while the channel may report to it.
class ORVO_API IOrvoChannelEventHandler {
public:
    virtual void reservedD() {}
    virtual void onError(IOrvoChannel* /*channel*/, int /*code*/, const char* /*message*/) {}
    virtual void onChannelConnectionState(IOrvoChannel* /*channel*/, int /*state*/,
                                          int /*reason*/) {}
    virtual void onConnectionLost(IOrvoChannel* /*channel*/) {}
    virtual void onJoinChannelSuccess(IOrvoChannel* /*channel*/, const char* /*uid*/,
                                      int /*elapsedMs*/) {}
    virtual void onRejoinChannelSuccess(IOrvoChannel* /*channel*/, const char* /*uid*/,
                                        int /*elapsedMs*/) {}
    virtual void onLeaveChannel(IOrvoChannel* /*channel*/, const RtcStats* /*stats*/) {}
    virtual void onClientRoleChanged(IOrvoChannel* /*channel*/, int /*oldRole*/,
                                     int /*newRole*/) {}
    virtual void onUserOnline(IOrvoChannel* /*channel*/, const char* /*uid*/,
                              const char* /*properties*/, int /*fromJoinList*/,
                              const char* /*fromChannelName*/) {}
    virtual void onUserOffline(IOrvoChannel* /*channel*/, const char* /*uid*/, int /*reason*/) {}
    virtual void onRequestToken(IOrvoChannel* /*channel*/) {}
    virtual void onTokenPrivilegeWillExpire(IOrvoChannel* /*channel*/, const char* /*token*/) {}
    virtual void onRtcStats(IOrvoChannel* /*channel*/, const RtcStats* /*stats*/) {}
    virtual void onNetworkQuality(IOrvoChannel* /*channel*/, const char* /*peerText*/,
                                  int /*quality1*/, int /*quality2*/) {}
    virtual void onRemoteVideoStats(IOrvoChannel* /*channel*/, const RemoteVideoStats* /*stats*/) {
    }
    virtual void onRemoteAudioStats(IOrvoChannel* /*channel*/, const RemoteAudioStats* /*stats*/) {
    }
    virtual void onRemoteAudioStateChanged(IOrvoChannel* /*channel*/, const char* /*uid*/,
                                           int /*state*/, int /*reason*/) {}
    virtual void onFirstRemoteVideoFrame(IOrvoChannel* /*channel*/, const char* /*uid*/,
                                         int /*mediaType*/, const char* /*streamId*/,
                                         int /*width*/, int /*height*/) {}
    virtual void onRemoteVideoSizeChange(IOrvoChannel* /*channel*/, const char* /*peerText*/,
                                         int /*mediaType*/, const char* /*streamText*/,
                                         int /*width*/, int /*height*/) {}
    virtual void onRemoteVideoStateChanged(IOrvoChannel* /*channel*/, const char* /*peerText*/,
                                           int /*mediaType*/, const char* /*connectionId*/,
                                           int /*state*/, int /*reason*/,
                                           const char* /*streamInfo*/) {}
    virtual void onFirstRemoteAudioFrame(IOrvoChannel* /*channel*/, const char* /*uid*/) {}
    virtual void onMovieStateChanged(IOrvoChannel* /*channel*/, const char* /*movie*/,
                                     int /*state*/, int /*reason*/) {}
    virtual void onMovieProgress(IOrvoChannel* /*channel*/, const char* /*movie*/, int /*value1*/,
                                 int /*value2*/, int /*value3*/, int /*value4*/) {}
    virtual void onAudioEffectFinish(IOrvoChannel* /*channel*/, int /*soundId*/) {}
    virtual void onUserPublished(IOrvoChannel* /*channel*/, const char* /*uid*/,
                                 int /*mediaType*/, const char* /*connectionId*/) {}
    virtual void onUserUnpublished(IOrvoChannel* /*channel*/, const char* /*uid*/,
                                   int /*mediaType*/, const char* /*connectionId*/) {}
    virtual void OnSharedWindowClosed(IOrvoChannel* /*channel*/, WindowId /*windowId*/) {}
    virtual void onSpeakerVolumes(IOrvoChannel* /*channel*/, const SpeakerVolumeInfo* /*speakers*/,
                                  unsigned /*count*/, int /*totalVolume*/) {}
    virtual void onActiveSpeaker(IOrvoChannel* /*channel*/, const char* /*uid*/) {}
    virtual void onAddPublishStreamUrl(IOrvoChannel* /*channel*/, const char* /*url*/) {}
    virtual void onRemovePublishStreamUrl(IOrvoChannel* /*channel*/, const char* /*url*/) {}
    // No destination name: the channel form reports the relay of this channel.
    virtual void onChannelMediaRelayStateChanged(IOrvoChannel* /*channel*/, int /*state*/,
                                                 int /*code*/) {}
    virtual void onSetLiveTranscoding(IOrvoChannel* /*channel*/,
                                      const LiveTranscoding* /*settings*/) {}
    virtual void onAVFileFromLibraryStatus(IOrvoChannel* /*channel*/, const char* /*text1*/,
                                           const char* /*text2*/, int /*mediaType*/,
                                           const char* /*key*/, int /*status*/,
                                           const char* /*recorded*/) {}
    virtual void onAVFileStateChanged(IOrvoChannel* /*channel*/, const char* /*uid*/,
                                      const char* /*sourceId*/, int /*mediaType*/,
                                      bool /*paused*/, int64_t /*position*/) {}
    virtual void onStreamMessage(IOrvoChannel* /*channel*/, const char* /*peerText*/,
                                 const char* /*data*/, int /*length*/) {}
    virtual void onSetProperty(IOrvoChannel* /*channel*/, const char* /*id*/,
                               const char* /*fromId*/, const char* /*properties*/) {}
    virtual void onChatMessage(IOrvoChannel* /*channel*/, const char* /*fromId*/,
                               const char* /*msg*/, const char* /*extraData*/) {}
    virtual void onPubMsg(IOrvoChannel* /*channel*/, const char* /*id*/, const char* /*name*/,
                          const char* /*fromId*/, const char* /*toId*/, const char* /*data*/,
                          const char* /*associatedUserId*/, const char* /*associatedMsgId*/,
                          unsigned /*ts*/, const char* /*extraData*/, bool /*fromJoinList*/,
                          int64_t /*seq*/) {}
    virtual void onDelMsg(IOrvoChannel* /*channel*/, const char* /*id*/, const char* /*name*/,
                          const char* /*fromId*/, const char* /*toId*/,
                          const char* /*associatedUserId*/, const char* /*associatedMsgId*/,
                          unsigned /*ts*/, const char* /*data*/, int64_t /*seq*/) {}
    virtual void onLocalUserEvicted(IOrvoChannel* /*channel*/, int /*reason*/) {}
    virtual void onRecordControl(IOrvoChannel* /*channel*/, const char* /*data*/) {}
    virtual void onMsgListEnd(IOrvoChannel* /*channel*/) {}
    virtual void onTranslatedChatMessage(IOrvoChannel* /*channel*/, const char* /*fromId*/,
                                         const char* /*msg*/, const char* /*extraData*/) {}

protected:
    // The system never deletes a handler; the application owns it.
    ~IOrvoChannelEventHandler() = default;
};

} // namespace orvo
