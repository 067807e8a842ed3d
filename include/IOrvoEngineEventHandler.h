#pragma once

#include "OrvoExport.h"
#include "OrvoRecords.h"
#include "OrvoStats.h"

#include <cstdint>

namespace orvo {

// The application's handler of engine events and of the default channel's room events, given
// to IOrvoEngine::initialize or registerEventHandler. The order of the operations is part of
// the binary contract with the application; every operation has an empty default body.
// Thread: called on the engine thread "OrvoEngineImplThread" (onDecompressResult on
// "decompress_thread"); a handler may call back into the engine; a handler that blocks holds
// up the engine. Texts and records are valid only during the call.
// Lifetime: not owned; keep it alive until unregisterEventHandler returned or the engine was
// released.
class ORVO_API IOrvoEngineEventHandler {
public:
    virtual void onChannelConnectionState(int /*state*/, int /*reason*/) {}
    virtual void onConnectionLost() {}
    virtual void onJoinChannelSuccess(const char* /*channelId*/, const char* /*uid*/,
                                      int /*elapsedMs*/) {}
    virtual void onRejoinChannelSuccess(const char* /*channelId*/, const char* /*uid*/,
                                        int /*elapsedMs*/) {}
    // fromJoinList is 1 for a user listed in the join answer; fromChannelName may be null.
    virtual void onUserOnline(const char* /*uid*/, const char* /*properties*/,
                              int /*fromJoinList*/, const char* /*fromChannelName*/) {}
    virtual void onUserOffline(const char* /*uid*/, int /*reason*/) {}
    virtual void onLeaveChannel(const RtcStats* /*stats*/) {}
    virtual void onClientRoleChanged(int /*oldRole*/, int /*newRole*/) {}
    virtual void onSpeakerVolumes(const SpeakerVolumeInfo* /*speakers*/, unsigned /*count*/,
                                  int /*totalVolume*/) {}
    virtual void onActiveSpeaker(const char* /*uid*/) {}
    virtual void onAudioDeviceVolumeChanged(int /*deviceType*/, int /*volume*/, bool /*muted*/) {}
    virtual void onFirstLocalVideoFrame(int /*width*/, int /*height*/, const char* /*sourceId*/) {}
    virtual void onFirstRemoteVideoFrame(const char* /*uid*/, int /*mediaType*/,
                                         const char* /*streamId*/, int /*width*/,
                                         int /*height*/) {}
    virtual void onLocalVideoStateChanged(int /*state*/, int /*error*/,
                                          const char* /*deviceId*/) {}
    // streamInfo is JSON text of an object whose member "StreamInfo" holds the attributes.
    virtual void onRemoteVideoStateChanged(const char* /*peerText*/, int /*mediaType*/,
                                           const char* /*connectionId*/, int /*state*/,
                                           int /*reason*/, const char* /*streamInfo*/) {}
    virtual void onLocalVideoStats(const LocalVideoStats* /*stats*/) {}
    virtual void onRemoteVideoStats(const RemoteVideoStats* /*stats*/) {}
    virtual void onLocalAudioStats(const LocalAudioStats* /*stats*/) {}
    virtual void onRemoteAudioStats(const RemoteAudioStats* /*stats*/) {}
    virtual void onLocalAudioStateChanged(int /*state*/, int /*error*/) {}
    virtual void onRemoteAudioStateChanged(const char* /*uid*/, int /*state*/, int /*reason*/) {}
    virtual void onFirstLocalAudioFrame() {}
    virtual void onFirstRemoteAudioFrame(const char* /*uid*/) {}
    virtual void onLocalVideoSizeChange(int /*width*/, int /*height*/, const char* /*sourceId*/) {}
    virtual void onRemoteVideoSizeChange(const char* /*peerText*/, int /*mediaType*/,
                                         const char* /*streamText*/, int /*width*/,
                                         int /*height*/) {}
    virtual void onVideoDeviceStateChanged(int /*deviceType*/, int /*state*/,
                                           const char* /*deviceId*/) {}
    virtual void onAudioDeviceStateChanged(int /*deviceType*/, int /*state*/,
                                           const char* /*deviceId*/) {}
    virtual void onRtcStats(const RtcStats* /*stats*/) {}
    virtual void onNetworkQuality(const char* /*peerText*/, int /*quality1*/, int /*quality2*/) {}
    virtual void onMovieStateChanged(const char* /*movie*/, int /*state*/, int /*reason*/) {}
    virtual void onFirstLocalVideoFrameEx(int /*width*/, int /*height*/,
                                          const char* /*sourceId*/) {}
    // The four progress values are the media engine's, in its order.
    virtual void onMovieProgress(const char* /*movie*/, int /*value1*/, int /*value2*/,
                                 int /*value3*/, int /*value4*/) {}
    virtual void onAudioEffectFinish(int /*soundId*/) {}
    virtual void onError(int /*code*/, const char* /*message*/) {}
    virtual void onUserPublished(const char* /*uid*/, int /*mediaType*/,
                                 const char* /*connectionId*/) {}
    virtual void onUserUnpublished(const char* /*uid*/, int /*mediaType*/,
                                   const char* /*connectionId*/) {}
    virtual void onTokenPrivilegeWillExpire(const char* /*token*/) {}
    virtual void onRequestToken() {}
    virtual void reservedA() {}
    virtual void reservedB() {}
    virtual void OnSharedWindowClosed(WindowId /*windowId*/) {}
    virtual void onDecompressResult(const char* /*zipPath*/, bool /*success*/) {}
    virtual void onNetworkTestQuality(int /*quality*/) {}
    virtual void onLastmileProbeReport(const LastmileProbeResult* /*result*/) {}
    // kind 1: publishing permission, 2: subscribing permission.
    virtual void onPermissionControl(int /*kind*/, bool /*hasPermission*/) {}
    virtual void onAuditAlertFromStream(const char* /*atTime*/, const char* /*channelId*/,
                                        const char* /*uid*/, const char* /*streamId*/,
                                        const char* /*desc*/) {}
    virtual void onAuditAlertNoStream(const char* /*atTime*/, const char* /*channelId*/,
                                      const char* /*uid*/, const char* /*desc*/) {}
    virtual void onAuditAlertFromChat(const char* /*atTime*/, const char* /*channelId*/,
                                      const char* /*uid*/, const char* /*desc*/) {}
    virtual void onMicRecordingFile(const char* /*text1*/, const char* /*text2*/, int /*value1*/,
                                    int /*value2*/) {}
    virtual void onTranslateWavFileToTextResult(const char* /*wavPath*/, const char* /*text*/) {}
    // data points to length bytes, not NUL-terminated.
    virtual void onStreamMessage(const char* /*peerText*/, const char* /*data*/, int /*length*/) {}
    virtual void onAVFileFromLibraryStatus(const char* /*text1*/, const char* /*text2*/,
                                           int /*mediaType*/, const char* /*key*/,
                                           int /*status*/, const char* /*recorded*/) {}
    virtual void onAVFileStateChanged(const char* /*uid*/, const char* /*sourceId*/,
                                      int /*mediaType*/, bool /*paused*/, int64_t /*position*/) {}
    virtual void onJoinOtherChannelResult(const char* /*otherChannelId*/, int /*result*/) {}
    virtual void reservedC() {}
    virtual void onAddPublishStreamUrl(const char* /*url*/) {}
    virtual void onRemovePublishStreamUrl(const char* /*url*/) {}
    virtual void onSetLiveTranscoding(const LiveTranscoding* /*settings*/) {}
    virtual void onChannelMediaRelayStateChanged(const char* /*destChannelName*/, int /*state*/,
                                                 int /*code*/) {}
    virtual void onChannelForceClosed(const char* /*channelId*/, int /*reasonCode*/) {}
    // The low 32 bits of the server's time stamp of the join; for the default channel only.
    virtual void onServerTimestamp(unsigned /*serverTs*/) {}
    // After a first join of any channel: the document address the room server gave with the
    // join, as JSON text (empty without one), and the room's serial id. The join signature
    // never leaves the library.
    virtual void onJoinSignalInfo(const char* /*docAddress*/, const char* /*serialId*/) {}
    virtual void onSetProperty(const char* /*id*/, const char* /*fromId*/,
                               const char* /*properties*/) {}
    virtual void onChatMessage(const char* /*fromId*/, const char* /*msg*/,
                               const char* /*extraData*/) {}
    virtual void onPubMsg(const char* /*id*/, const char* /*name*/, const char* /*fromId*/,
                          const char* /*toId*/, const char* /*data*/,
                          const char* /*associatedUserId*/, const char* /*associatedMsgId*/,
                          unsigned /*ts*/, const char* /*extraData*/, bool /*fromJoinList*/,
                          int64_t /*seq*/) {}
    virtual void onDelMsg(const char* /*id*/, const char* /*name*/, const char* /*fromId*/,
                          const char* /*toId*/, const char* /*associatedUserId*/,
                          const char* /*associatedMsgId*/, unsigned /*ts*/,
                          const char* /*data*/, int64_t /*seq*/) {}
    virtual void onLocalUserEvicted(int /*reason*/) {}
    virtual void onRecordControl(const char* /*data*/) {}
    virtual void onMsgListEnd() {}
    virtual void onTranslatedChatMessage(const char* /*fromId*/, const char* /*msg*/,
                                         const char* /*extraData*/) {}

protected:
    // The system never deletes a handler; the application owns it.
    ~IOrvoEngineEventHandler() = default;
};

} // namespace orvo
