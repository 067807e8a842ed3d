#include "TimelineEngineHandler.h"

using namespace orvo;

TimelineEngineHandler::TimelineEngineHandler(Timeline& timeline) : timeline_(timeline) {}

void TimelineEngineHandler::onChannelConnectionState(int state, int reason) {
    timeline_.callback("onChannelConnectionState", {{"state", state}, {"reason", reason}});
    if (state != kConnectionStateConnected)
        joined_ = false;
}

void TimelineEngineHandler::onConnectionLost() {
    timeline_.callback("onConnectionLost", {});
    joined_ = false;
}

void TimelineEngineHandler::onJoinChannelSuccess(const char* channelId, const char* uid,
                                                 int elapsedMs) {
    timeline_.callback("onJoinChannelSuccess",
                       {{"channelId", channelId}, {"uid", uid}, {"elapsedMs", elapsedMs}});
    joined_ = true;
}

void TimelineEngineHandler::onRejoinChannelSuccess(const char* channelId, const char* uid,
                                                   int elapsedMs) {
    timeline_.callback("onRejoinChannelSuccess",
                       {{"channelId", channelId}, {"uid", uid}, {"elapsedMs", elapsedMs}});
    joined_ = true;
}

void TimelineEngineHandler::onUserOnline(const char* uid, const char* properties, int fromJoinList,
                                         const char* fromChannelName) {
    timeline_.callback("onUserOnline", {{"uid", uid},
                                        {"properties", properties},
                                        {"fromJoinList", fromJoinList},
                                        {"fromChannelName", fromChannelName}});
}

void TimelineEngineHandler::onUserOffline(const char* uid, int reason) {
    timeline_.callback("onUserOffline", {{"uid", uid}, {"reason", reason}});
}

void TimelineEngineHandler::onLeaveChannel(const RtcStats* stats) {
    timeline_.callback("onLeaveChannel", {{"stats", stats}});
    joined_ = false;
    left_ = true;
}

void TimelineEngineHandler::onClientRoleChanged(int oldRole, int newRole) {
    timeline_.callback("onClientRoleChanged", {{"oldRole", oldRole}, {"newRole", newRole}});
}

void TimelineEngineHandler::onSpeakerVolumes(const SpeakerVolumeInfo* speakers, unsigned count,
                                             int totalVolume) {
    timeline_.callback("onSpeakerVolumes",
                       {{"speakers", speakers}, {"count", count}, {"totalVolume", totalVolume}});
}

void TimelineEngineHandler::onActiveSpeaker(const char* uid) {
    timeline_.callback("onActiveSpeaker", {{"uid", uid}});
}

void TimelineEngineHandler::onAudioDeviceVolumeChanged(int deviceType, int volume, bool muted) {
    timeline_.callback("onAudioDeviceVolumeChanged",
                       {{"deviceType", deviceType}, {"volume", volume}, {"muted", muted}});
}

void TimelineEngineHandler::onFirstLocalVideoFrame(int width, int height, const char* sourceId) {
    timeline_.callback("onFirstLocalVideoFrame",
                       {{"width", width}, {"height", height}, {"sourceId", sourceId}});
}

void TimelineEngineHandler::onFirstRemoteVideoFrame(const char* uid, int mediaType,
                                                    const char* streamId, int width, int height) {
    timeline_.callback("onFirstRemoteVideoFrame", {{"uid", uid},
                                                   {"mediaType", mediaType},
                                                   {"streamId", streamId},
                                                   {"width", width},
                                                   {"height", height}});
}

void TimelineEngineHandler::onLocalVideoStateChanged(int state, int error, const char* deviceId) {
    timeline_.callback("onLocalVideoStateChanged",
                       {{"state", state}, {"error", error}, {"deviceId", deviceId}});
}

void TimelineEngineHandler::onRemoteVideoStateChanged(const char* peerText, int mediaType,
                                                      const char* connectionId, int state,
                                                      int reason, const char* streamInfo) {
    timeline_.callback("onRemoteVideoStateChanged", {{"peerText", peerText},
                                                     {"mediaType", mediaType},
                                                     {"connectionId", connectionId},
                                                     {"state", state},
                                                     {"reason", reason},
                                                     {"streamInfo", streamInfo}});
}

void TimelineEngineHandler::onLocalVideoStats(const LocalVideoStats* stats) {
    timeline_.callback("onLocalVideoStats", {{"stats", stats}});
}

void TimelineEngineHandler::onRemoteVideoStats(const RemoteVideoStats* stats) {
    timeline_.callback("onRemoteVideoStats", {{"stats", stats}});
}

void TimelineEngineHandler::onLocalAudioStats(const LocalAudioStats* stats) {
    timeline_.callback("onLocalAudioStats", {{"stats", stats}});
}

void TimelineEngineHandler::onRemoteAudioStats(const RemoteAudioStats* stats) {
    timeline_.callback("onRemoteAudioStats", {{"stats", stats}});
}

void TimelineEngineHandler::onLocalAudioStateChanged(int state, int error) {
    timeline_.callback("onLocalAudioStateChanged", {{"state", state}, {"error", error}});
}

void TimelineEngineHandler::onRemoteAudioStateChanged(const char* uid, int state, int reason) {
    timeline_.callback("onRemoteAudioStateChanged",
                       {{"uid", uid}, {"state", state}, {"reason", reason}});
}

void TimelineEngineHandler::onFirstLocalAudioFrame() {
    timeline_.callback("onFirstLocalAudioFrame", {});
}

void TimelineEngineHandler::onFirstRemoteAudioFrame(const char* uid) {
    timeline_.callback("onFirstRemoteAudioFrame", {{"uid", uid}});
}

void TimelineEngineHandler::onLocalVideoSizeChange(int width, int height, const char* sourceId) {
    timeline_.callback("onLocalVideoSizeChange",
                       {{"width", width}, {"height", height}, {"sourceId", sourceId}});
}

void TimelineEngineHandler::onRemoteVideoSizeChange(const char* peerText, int mediaType,
                                                    const char* streamText, int width, int height) {
    timeline_.callback("onRemoteVideoSizeChange", {{"peerText", peerText},
                                                   {"mediaType", mediaType},
                                                   {"streamText", streamText},
                                                   {"width", width},
                                                   {"height", height}});
}

void TimelineEngineHandler::onVideoDeviceStateChanged(int deviceType, int state,
                                                      const char* deviceId) {
    timeline_.callback("onVideoDeviceStateChanged",
                       {{"deviceType", deviceType}, {"state", state}, {"deviceId", deviceId}});
}

void TimelineEngineHandler::onAudioDeviceStateChanged(int deviceType, int state,
                                                      const char* deviceId) {
    timeline_.callback("onAudioDeviceStateChanged",
                       {{"deviceType", deviceType}, {"state", state}, {"deviceId", deviceId}});
}

void TimelineEngineHandler::onRtcStats(const RtcStats* stats) {
    timeline_.callback("onRtcStats", {{"stats", stats}});
}

void TimelineEngineHandler::onNetworkQuality(const char* peerText, int quality1, int quality2) {
    timeline_.callback("onNetworkQuality",
                       {{"peerText", peerText}, {"quality1", quality1}, {"quality2", quality2}});
}

void TimelineEngineHandler::onMovieStateChanged(const char* movie, int state, int reason) {
    timeline_.callback("onMovieStateChanged",
                       {{"movie", movie}, {"state", state}, {"reason", reason}});
}

void TimelineEngineHandler::onFirstLocalVideoFrameEx(int width, int height, const char* sourceId) {
    timeline_.callback("onFirstLocalVideoFrameEx",
                       {{"width", width}, {"height", height}, {"sourceId", sourceId}});
}

void TimelineEngineHandler::onMovieProgress(const char* movie, int value1, int value2, int value3,
                                            int value4) {
    timeline_.callback("onMovieProgress", {{"movie", movie},
                                           {"value1", value1},
                                           {"value2", value2},
                                           {"value3", value3},
                                           {"value4", value4}});
}

void TimelineEngineHandler::onAudioEffectFinish(int soundId) {
    timeline_.callback("onAudioEffectFinish", {{"soundId", soundId}});
}

void TimelineEngineHandler::onError(int code, const char* message) {
    timeline_.callback("onError", {{"code", code}, {"message", message}});
}

void TimelineEngineHandler::onUserPublished(const char* uid, int mediaType,
                                            const char* connectionId) {
    timeline_.callback("onUserPublished",
                       {{"uid", uid}, {"mediaType", mediaType}, {"connectionId", connectionId}});
}

void TimelineEngineHandler::onUserUnpublished(const char* uid, int mediaType,
                                              const char* connectionId) {
    timeline_.callback("onUserUnpublished",
                       {{"uid", uid}, {"mediaType", mediaType}, {"connectionId", connectionId}});
}

void TimelineEngineHandler::onTokenPrivilegeWillExpire(const char* token) {
    timeline_.callback("onTokenPrivilegeWillExpire", {{"token", token}});
}

void TimelineEngineHandler::onRequestToken() { timeline_.callback("onRequestToken", {}); }

void TimelineEngineHandler::reservedA() { timeline_.callback("reservedA", {}); }

void TimelineEngineHandler::reservedB() { timeline_.callback("reservedB", {}); }

void TimelineEngineHandler::OnSharedWindowClosed(WindowId windowId) {
    timeline_.callback("OnSharedWindowClosed", {{"windowId", static_cast<int64_t>(windowId)}});
}

void TimelineEngineHandler::onDecompressResult(const char* zipPath, bool success) {
    timeline_.callback("onDecompressResult", {{"zipPath", zipPath}, {"success", success}});
}

void TimelineEngineHandler::onNetworkTestQuality(int quality) {
    timeline_.callback("onNetworkTestQuality", {{"quality", quality}});
}

void TimelineEngineHandler::onLastmileProbeReport(const LastmileProbeResult* result) {
    timeline_.callback("onLastmileProbeReport", {{"result", result}});
}

void TimelineEngineHandler::onPermissionControl(int kind, bool hasPermission) {
    timeline_.callback("onPermissionControl", {{"kind", kind}, {"hasPermission", hasPermission}});
}

void TimelineEngineHandler::onAuditAlertFromStream(const char* atTime, const char* channelId,
                                                   const char* uid, const char* streamId,
                                                   const char* desc) {
    timeline_.callback("onAuditAlertFromStream", {{"atTime", atTime},
                                                  {"channelId", channelId},
                                                  {"uid", uid},
                                                  {"streamId", streamId},
                                                  {"desc", desc}});
}

void TimelineEngineHandler::onAuditAlertNoStream(const char* atTime, const char* channelId,
                                                 const char* uid, const char* desc) {
    timeline_.callback(
        "onAuditAlertNoStream",
        {{"atTime", atTime}, {"channelId", channelId}, {"uid", uid}, {"desc", desc}});
}

void TimelineEngineHandler::onAuditAlertFromChat(const char* atTime, const char* channelId,
                                                 const char* uid, const char* desc) {
    timeline_.callback(
        "onAuditAlertFromChat",
        {{"atTime", atTime}, {"channelId", channelId}, {"uid", uid}, {"desc", desc}});
}

void TimelineEngineHandler::onMicRecordingFile(const char* text1, const char* text2, int value1,
                                               int value2) {
    timeline_.callback(
        "onMicRecordingFile",
        {{"text1", text1}, {"text2", text2}, {"value1", value1}, {"value2", value2}});
}

void TimelineEngineHandler::onTranslateWavFileToTextResult(const char* wavPath, const char* text) {
    timeline_.callback("onTranslateWavFileToTextResult", {{"wavPath", wavPath}, {"text", text}});
}

void TimelineEngineHandler::onStreamMessage(const char* peerText, const char* data, int length) {
    timeline_.callback("onStreamMessage",
                       {{"peerText", peerText}, {"data", data}, {"length", length}});
}

void TimelineEngineHandler::onAVFileFromLibraryStatus(const char* text1, const char* text2,
                                                      int mediaType, const char* key, int status,
                                                      const char* recorded) {
    timeline_.callback("onAVFileFromLibraryStatus", {{"text1", text1},
                                                     {"text2", text2},
                                                     {"mediaType", mediaType},
                                                     {"key", key},
                                                     {"status", status},
                                                     {"recorded", recorded}});
}

void TimelineEngineHandler::onAVFileStateChanged(const char* uid, const char* sourceId,
                                                 int mediaType, bool paused, int64_t position) {
    timeline_.callback("onAVFileStateChanged", {{"uid", uid},
                                                {"sourceId", sourceId},
                                                {"mediaType", mediaType},
                                                {"paused", paused},
                                                {"position", position}});
}

void TimelineEngineHandler::onJoinOtherChannelResult(const char* otherChannelId, int result) {
    timeline_.callback("onJoinOtherChannelResult",
                       {{"otherChannelId", otherChannelId}, {"result", result}});
}

void TimelineEngineHandler::reservedC() { timeline_.callback("reservedC", {}); }

void TimelineEngineHandler::onAddPublishStreamUrl(const char* url) {
    timeline_.callback("onAddPublishStreamUrl", {{"url", url}});
}

void TimelineEngineHandler::onRemovePublishStreamUrl(const char* url) {
    timeline_.callback("onRemovePublishStreamUrl", {{"url", url}});
}

void TimelineEngineHandler::onSetLiveTranscoding(const LiveTranscoding* settings) {
    timeline_.callback("onSetLiveTranscoding", {{"settings", settings}});
}

void TimelineEngineHandler::onChannelMediaRelayStateChanged(const char* destChannelName, int state,
                                                            int code) {
    timeline_.callback("onChannelMediaRelayStateChanged",
                       {{"destChannelName", destChannelName}, {"state", state}, {"code", code}});
}

void TimelineEngineHandler::onChannelForceClosed(const char* channelId, int reasonCode) {
    timeline_.callback("onChannelForceClosed",
                       {{"channelId", channelId}, {"reasonCode", reasonCode}});
}

void TimelineEngineHandler::onServerTimestamp(unsigned serverTs) {
    timeline_.callback("onServerTimestamp", {{"serverTs", serverTs}});
}

void TimelineEngineHandler::onJoinSignalInfo(const char* docAddress, const char* serialId) {
    timeline_.callback("onJoinSignalInfo", {{"docAddress", docAddress}, {"serialId", serialId}});
}

void TimelineEngineHandler::onSetProperty(const char* id, const char* fromId,
                                          const char* properties) {
    timeline_.callback("onSetProperty",
                       {{"id", id}, {"fromId", fromId}, {"properties", properties}});
}

void TimelineEngineHandler::onChatMessage(const char* fromId, const char* msg,
                                          const char* extraData) {
    timeline_.callback("onChatMessage",
                       {{"fromId", fromId}, {"msg", msg}, {"extraData", extraData}});
}

void TimelineEngineHandler::onPubMsg(const char* id, const char* name, const char* fromId,
                                     const char* toId, const char* data,
                                     const char* associatedUserId, const char* associatedMsgId,
                                     unsigned ts, const char* extraData, bool fromJoinList,
                                     int64_t seq) {
    timeline_.callback("onPubMsg", {{"id", id},
                                    {"name", name},
                                    {"fromId", fromId},
                                    {"toId", toId},
                                    {"data", data},
                                    {"associatedUserId", associatedUserId},
                                    {"associatedMsgId", associatedMsgId},
                                    {"ts", ts},
                                    {"extraData", extraData},
                                    {"fromJoinList", fromJoinList},
                                    {"seq", seq}});
}

void TimelineEngineHandler::onDelMsg(const char* id, const char* name, const char* fromId,
                                     const char* toId, const char* associatedUserId,
                                     const char* associatedMsgId, unsigned ts, const char* data,
                                     int64_t seq) {
    timeline_.callback("onDelMsg", {{"id", id},
                                    {"name", name},
                                    {"fromId", fromId},
                                    {"toId", toId},
                                    {"associatedUserId", associatedUserId},
                                    {"associatedMsgId", associatedMsgId},
                                    {"ts", ts},
                                    {"data", data},
                                    {"seq", seq}});
}

void TimelineEngineHandler::onLocalUserEvicted(int reason) {
    timeline_.callback("onLocalUserEvicted", {{"reason", reason}});
}

void TimelineEngineHandler::onRecordControl(const char* data) {
    timeline_.callback("onRecordControl", {{"data", data}});
}

void TimelineEngineHandler::onMsgListEnd() { timeline_.callback("onMsgListEnd", {}); }

void TimelineEngineHandler::onTranslatedChatMessage(const char* fromId, const char* msg,
                                                    const char* extraData) {
    timeline_.callback("onTranslatedChatMessage",
                       {{"fromId", fromId}, {"msg", msg}, {"extraData", extraData}});
}
