#pragma once

#include "Timeline.h"

#include <OrvoSdk.h>

#include <atomic>

// Writes every engine callback to the timeline with its arguments and the thread it came on,
// and keeps whether the default channel is joined for the member's schedule. Thread: called
// on the engine thread (onDecompressResult and onFirstRemoteVideoFrame on others); never calls
// back into the engine. Lifetime: outlives the engine.
class TimelineEngineHandler final : public orvo::IOrvoEngineEventHandler {
public:
    explicit TimelineEngineHandler(Timeline& timeline);

    // Joined or joined again, and not connecting since; any thread.
    bool joined() const { return joined_.load(); }
    // onLeaveChannel came; any thread.
    bool left() const { return left_.load(); }

    void onChannelConnectionState(int state, int reason) override;
    void onConnectionLost() override;
    void onJoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override;
    void onRejoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override;
    void onUserOnline(const char* uid, const char* properties, int fromJoinList,
                      const char* fromChannelName) override;
    void onUserOffline(const char* uid, int reason) override;
    void onLeaveChannel(const orvo::RtcStats* stats) override;
    void onClientRoleChanged(int oldRole, int newRole) override;
    void onSpeakerVolumes(const orvo::SpeakerVolumeInfo* speakers, unsigned count,
                          int totalVolume) override;
    void onActiveSpeaker(const char* uid) override;
    void onAudioDeviceVolumeChanged(int deviceType, int volume, bool muted) override;
    void onFirstLocalVideoFrame(int width, int height, const char* sourceId) override;
    void onFirstRemoteVideoFrame(const char* uid, int mediaType, const char* streamId, int width,
                                 int height) override;
    void onLocalVideoStateChanged(int state, int error, const char* deviceId) override;
    void onRemoteVideoStateChanged(const char* peerText, int mediaType, const char* connectionId,
                                   int state, int reason, const char* streamInfo) override;
    void onLocalVideoStats(const orvo::LocalVideoStats* stats) override;
    void onRemoteVideoStats(const orvo::RemoteVideoStats* stats) override;
    void onLocalAudioStats(const orvo::LocalAudioStats* stats) override;
    void onRemoteAudioStats(const orvo::RemoteAudioStats* stats) override;
    void onLocalAudioStateChanged(int state, int error) override;
    void onRemoteAudioStateChanged(const char* uid, int state, int reason) override;
    void onFirstLocalAudioFrame() override;
    void onFirstRemoteAudioFrame(const char* uid) override;
    void onLocalVideoSizeChange(int width, int height, const char* sourceId) override;
    void onRemoteVideoSizeChange(const char* peerText, int mediaType, const char* streamText,
                                 int width, int height) override;
    void onVideoDeviceStateChanged(int deviceType, int state, const char* deviceId) override;
    void onAudioDeviceStateChanged(int deviceType, int state, const char* deviceId) override;
    void onRtcStats(const orvo::RtcStats* stats) override;
    void onNetworkQuality(const char* peerText, int quality1, int quality2) override;
    void onMovieStateChanged(const char* movie, int state, int reason) override;
    void onFirstLocalVideoFrameEx(int width, int height, const char* sourceId) override;
    void onMovieProgress(const char* movie, int value1, int value2, int value3,
                         int value4) override;
    void onAudioEffectFinish(int soundId) override;
    void onError(int code, const char* message) override;
    void onUserPublished(const char* uid, int mediaType, const char* connectionId) override;
    void onUserUnpublished(const char* uid, int mediaType, const char* connectionId) override;
    void onTokenPrivilegeWillExpire(const char* token) override;
    void onRequestToken() override;
    void reservedA() override;
    void reservedB() override;
    void OnSharedWindowClosed(orvo::WindowId windowId) override;
    void onDecompressResult(const char* zipPath, bool success) override;
    void onNetworkTestQuality(int quality) override;
    void onLastmileProbeReport(const orvo::LastmileProbeResult* result) override;
    void onPermissionControl(int kind, bool hasPermission) override;
    void onAuditAlertFromStream(const char* atTime, const char* channelId, const char* uid,
                                const char* streamId, const char* desc) override;
    void onAuditAlertNoStream(const char* atTime, const char* channelId, const char* uid,
                              const char* desc) override;
    void onAuditAlertFromChat(const char* atTime, const char* channelId, const char* uid,
                              const char* desc) override;
    void onMicRecordingFile(const char* text1, const char* text2, int value1, int value2) override;
    void onTranslateWavFileToTextResult(const char* wavPath, const char* text) override;
    void onStreamMessage(const char* peerText, const char* data, int length) override;
    void onAVFileFromLibraryStatus(const char* text1, const char* text2, int mediaType,
                                   const char* key, int status, const char* recorded) override;
    void onAVFileStateChanged(const char* uid, const char* sourceId, int mediaType, bool paused,
                              int64_t position) override;
    void onJoinOtherChannelResult(const char* otherChannelId, int result) override;
    void reservedC() override;
    void onAddPublishStreamUrl(const char* url) override;
    void onRemovePublishStreamUrl(const char* url) override;
    void onSetLiveTranscoding(const orvo::LiveTranscoding* settings) override;
    void onChannelMediaRelayStateChanged(const char* destChannelName, int state, int code) override;
    void onChannelForceClosed(const char* channelId, int reasonCode) override;
    void onServerTimestamp(unsigned serverTs) override;
    void onJoinSignalInfo(const char* docAddress, const char* serialId) override;
    void onSetProperty(const char* id, const char* fromId, const char* properties) override;
    void onChatMessage(const char* fromId, const char* msg, const char* extraData) override;
    void onPubMsg(const char* id, const char* name, const char* fromId, const char* toId,
                  const char* data, const char* associatedUserId, const char* associatedMsgId,
                  unsigned ts, const char* extraData, bool fromJoinList, int64_t seq) override;
    void onDelMsg(const char* id, const char* name, const char* fromId, const char* toId,
                  const char* associatedUserId, const char* associatedMsgId, unsigned ts,
                  const char* data, int64_t seq) override;
    void onLocalUserEvicted(int reason) override;
    void onRecordControl(const char* data) override;
    void onMsgListEnd() override;
    void onTranslatedChatMessage(const char* fromId, const char* msg,
                                 const char* extraData) override;

private:
    Timeline& timeline_;
    std::atomic<bool> joined_{false};
    std::atomic<bool> left_{false};
};
