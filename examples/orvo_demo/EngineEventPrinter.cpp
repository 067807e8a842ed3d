#include "EngineEventPrinter.h"

#include <cstring>

using namespace orvo;

EngineEventPrinter::EngineEventPrinter(const EventLine& line, RoomProgress& progress)
    : line_(line), progress_(progress) {}

void EngineEventPrinter::onChannelConnectionState(int state, int reason) {
    line_.callback("onChannelConnectionState",
                   {{"state", connectionStateText(state)}, {"reason", reason}});
    if (state == kConnectionStateFailed)
        progress_.connectionFailed();
}

void EngineEventPrinter::onConnectionLost() {
    line_.callback("onConnectionLost");
}

void EngineEventPrinter::onJoinChannelSuccess(const char* channelId, const char* uid,
                                              int elapsedMs) {
    line_.callback("onJoinChannelSuccess",
                   {{"channelId", channelId}, {"uid", uid}, {"elapsedMs", elapsedMs}});
    progress_.joined();
}

void EngineEventPrinter::onRejoinChannelSuccess(const char* channelId, const char* uid,
                                                int elapsedMs) {
    line_.callback("onRejoinChannelSuccess",
                   {{"channelId", channelId}, {"uid", uid}, {"elapsedMs", elapsedMs}});
    progress_.joined();
}

void EngineEventPrinter::onUserOnline(const char* uid, const char* properties, int fromJoinList,
                                      const char* fromChannelName) {
    line_.callback("onUserOnline", {{"uid", uid},
                                    {"properties", properties},
                                    {"fromJoinList", fromJoinList},
                                    {"fromChannelName", fromChannelName}});
    progress_.userOnline(uid ? uid : "");
}

void EngineEventPrinter::onUserOffline(const char* uid, int reason) {
    line_.callback("onUserOffline", {{"uid", uid}, {"reason", reason}});
    progress_.userOffline(uid ? uid : "");
}

void EngineEventPrinter::onLeaveChannel(const RtcStats* stats) {
    line_.callback("onLeaveChannel", {{"stats", stats}});
    // The leave hands on the record as the last onRtcStats left it, which reads oddly as zeros.
    if (!rtcStatsSeen_)
        line_.note("(the statistics of a leave are those of the last onRtcStats; none came)");
    progress_.left();
}

void EngineEventPrinter::onClientRoleChanged(int oldRole, int newRole) {
    line_.callback("onClientRoleChanged", {{"oldRole", oldRole}, {"newRole", newRole}});
}

void EngineEventPrinter::onSpeakerVolumes(const SpeakerVolumeInfo* speakers, unsigned count,
                                          int totalVolume) {
    line_.callback("onSpeakerVolumes",
                   {{"speakers", speakersText(speakers, count)}, {"totalVolume", totalVolume}});
}

void EngineEventPrinter::onActiveSpeaker(const char* uid) {
    line_.callback("onActiveSpeaker", {{"uid", uid}});
}

void EngineEventPrinter::onAudioDeviceVolumeChanged(int deviceType, int volume, bool muted) {
    line_.callback("onAudioDeviceVolumeChanged",
                   {{"deviceType", deviceType}, {"volume", volume}, {"muted", muted}});
}

void EngineEventPrinter::onFirstLocalVideoFrame(int width, int height, const char* sourceId) {
    line_.callback("onFirstLocalVideoFrame",
                   {{"width", width}, {"height", height}, {"sourceId", sourceId}});
}

void EngineEventPrinter::onFirstRemoteVideoFrame(const char* uid, int mediaType,
                                                 const char* streamId, int width, int height) {
    line_.callback("onFirstRemoteVideoFrame", {{"uid", uid},
                                               {"mediaType", mediaType},
                                               {"streamId", streamId},
                                               {"width", width},
                                               {"height", height}});
}

void EngineEventPrinter::onLocalVideoStateChanged(int state, int error, const char* deviceId) {
    line_.callback("onLocalVideoStateChanged",
                   {{"state", state}, {"error", error}, {"deviceId", deviceId}});
}

void EngineEventPrinter::onRemoteVideoStateChanged(const char* peerText, int mediaType,
                                                   const char* connectionId, int state, int reason,
                                                   const char* streamInfo) {
    line_.callback("onRemoteVideoStateChanged", {{"peerText", peerText},
                                                 {"mediaType", mediaType},
                                                 {"connectionId", connectionId},
                                                 {"state", state},
                                                 {"reason", reason},
                                                 {"streamInfo", streamInfo}});
}

void EngineEventPrinter::onLocalVideoStats(const LocalVideoStats* stats) {
    line_.callback("onLocalVideoStats", {{"stats", stats}});
}

void EngineEventPrinter::onRemoteVideoStats(const RemoteVideoStats* stats) {
    line_.callback("onRemoteVideoStats", {{"stats", stats}});
}

void EngineEventPrinter::onLocalAudioStats(const LocalAudioStats* stats) {
    line_.callback("onLocalAudioStats", {{"stats", stats}});
}

void EngineEventPrinter::onRemoteAudioStats(const RemoteAudioStats* stats) {
    line_.callback("onRemoteAudioStats", {{"stats", stats}});
}

void EngineEventPrinter::onLocalAudioStateChanged(int state, int error) {
    line_.callback("onLocalAudioStateChanged", {{"state", state}, {"error", error}});
}

void EngineEventPrinter::onRemoteAudioStateChanged(const char* uid, int state, int reason) {
    line_.callback("onRemoteAudioStateChanged",
                   {{"uid", uid}, {"state", state}, {"reason", reason}});
}

void EngineEventPrinter::onFirstLocalAudioFrame() {
    line_.callback("onFirstLocalAudioFrame");
}

void EngineEventPrinter::onFirstRemoteAudioFrame(const char* uid) {
    line_.callback("onFirstRemoteAudioFrame", {{"uid", uid}});
}

void EngineEventPrinter::onLocalVideoSizeChange(int width, int height, const char* sourceId) {
    line_.callback("onLocalVideoSizeChange",
                   {{"width", width}, {"height", height}, {"sourceId", sourceId}});
}

void EngineEventPrinter::onRemoteVideoSizeChange(const char* peerText, int mediaType,
                                                 const char* streamText, int width, int height) {
    line_.callback("onRemoteVideoSizeChange", {{"peerText", peerText},
                                               {"mediaType", mediaType},
                                               {"streamText", streamText},
                                               {"width", width},
                                               {"height", height}});
}

void EngineEventPrinter::onVideoDeviceStateChanged(int deviceType, int state,
                                                   const char* deviceId) {
    line_.callback("onVideoDeviceStateChanged",
                   {{"deviceType", deviceType}, {"state", state}, {"deviceId", deviceId}});
}

void EngineEventPrinter::onAudioDeviceStateChanged(int deviceType, int state,
                                                   const char* deviceId) {
    line_.callback("onAudioDeviceStateChanged",
                   {{"deviceType", deviceType}, {"state", state}, {"deviceId", deviceId}});
}

void EngineEventPrinter::onRtcStats(const RtcStats* stats) {
    line_.callback("onRtcStats", {{"stats", stats}});
    rtcStatsSeen_ = true;
}

void EngineEventPrinter::onNetworkQuality(const char* peerText, int quality1, int quality2) {
    line_.callback("onNetworkQuality",
                   {{"peerText", peerText}, {"quality1", quality1}, {"quality2", quality2}});
}

void EngineEventPrinter::onMovieStateChanged(const char* movie, int state, int reason) {
    line_.callback("onMovieStateChanged", {{"movie", movie}, {"state", state}, {"reason", reason}});
}

void EngineEventPrinter::onFirstLocalVideoFrameEx(int width, int height, const char* sourceId) {
    line_.callback("onFirstLocalVideoFrameEx",
                   {{"width", width}, {"height", height}, {"sourceId", sourceId}});
}

void EngineEventPrinter::onMovieProgress(const char* movie, int value1, int value2, int value3,
                                         int value4) {
    line_.callback("onMovieProgress", {{"movie", movie},
                                       {"value1", value1},
                                       {"value2", value2},
                                       {"value3", value3},
                                       {"value4", value4}});
}

void EngineEventPrinter::onAudioEffectFinish(int soundId) {
    line_.callback("onAudioEffectFinish", {{"soundId", soundId}});
}

void EngineEventPrinter::onError(int code, const char* message) {
    line_.callback("onError", {{"code", code}, {"message", message}});
    progress_.error(code, message ? message : "");
}

void EngineEventPrinter::onUserPublished(const char* uid, int mediaType, const char* connectionId) {
    line_.callback("onUserPublished",
                   {{"uid", uid}, {"mediaType", mediaType}, {"connectionId", connectionId}});
}

void EngineEventPrinter::onUserUnpublished(const char* uid, int mediaType,
                                           const char* connectionId) {
    line_.callback("onUserUnpublished",
                   {{"uid", uid}, {"mediaType", mediaType}, {"connectionId", connectionId}});
}

void EngineEventPrinter::onTokenPrivilegeWillExpire(const char* token) {
    // A token is a credential: the output shows only that one came.
    line_.callback("onTokenPrivilegeWillExpire",
                   {{"tokenLength", static_cast<int>(token ? std::strlen(token) : 0)}});
}

void EngineEventPrinter::onRequestToken() {
    line_.callback("onRequestToken");
}

void EngineEventPrinter::reservedA() {
    line_.callback("reservedA");
}

void EngineEventPrinter::reservedB() {
    line_.callback("reservedB");
}

void EngineEventPrinter::OnSharedWindowClosed(WindowId windowId) {
    line_.callback("OnSharedWindowClosed", {{"windowId", windowId}});
}

void EngineEventPrinter::onDecompressResult(const char* zipPath, bool success) {
    line_.callback("onDecompressResult", {{"zipPath", zipPath}, {"success", success}});
}

void EngineEventPrinter::onNetworkTestQuality(int quality) {
    line_.callback("onNetworkTestQuality", {{"quality", quality}});
}

void EngineEventPrinter::onLastmileProbeReport(const LastmileProbeResult* result) {
    line_.callback("onLastmileProbeReport", {{"result", result}});
}

void EngineEventPrinter::onPermissionControl(int kind, bool hasPermission) {
    line_.callback("onPermissionControl", {{"kind", kind}, {"hasPermission", hasPermission}});
}

void EngineEventPrinter::onAuditAlertFromStream(const char* atTime, const char* channelId,
                                                const char* uid, const char* streamId,
                                                const char* desc) {
    line_.callback("onAuditAlertFromStream", {{"atTime", atTime},
                                              {"channelId", channelId},
                                              {"uid", uid},
                                              {"streamId", streamId},
                                              {"desc", desc}});
}

void EngineEventPrinter::onAuditAlertNoStream(const char* atTime, const char* channelId,
                                              const char* uid, const char* desc) {
    line_.callback("onAuditAlertNoStream",
                   {{"atTime", atTime}, {"channelId", channelId}, {"uid", uid}, {"desc", desc}});
}

void EngineEventPrinter::onAuditAlertFromChat(const char* atTime, const char* channelId,
                                              const char* uid, const char* desc) {
    line_.callback("onAuditAlertFromChat",
                   {{"atTime", atTime}, {"channelId", channelId}, {"uid", uid}, {"desc", desc}});
}

void EngineEventPrinter::onMicRecordingFile(const char* text1, const char* text2, int value1,
                                            int value2) {
    line_.callback("onMicRecordingFile",
                   {{"text1", text1}, {"text2", text2}, {"value1", value1}, {"value2", value2}});
}

void EngineEventPrinter::onTranslateWavFileToTextResult(const char* wavPath, const char* text) {
    line_.callback("onTranslateWavFileToTextResult", {{"wavPath", wavPath}, {"text", text}});
}

void EngineEventPrinter::onStreamMessage(const char* peerText, const char* data, int length) {
    line_.callback("onStreamMessage",
                   {{"peerText", peerText}, {"data", bytesText(data, length)}, {"length", length}});
}

void EngineEventPrinter::onAVFileFromLibraryStatus(const char* text1, const char* text2,
                                                   int mediaType, const char* key, int status,
                                                   const char* recorded) {
    line_.callback("onAVFileFromLibraryStatus", {{"text1", text1},
                                                 {"text2", text2},
                                                 {"mediaType", mediaType},
                                                 {"key", key},
                                                 {"status", status},
                                                 {"recorded", recorded}});
}

void EngineEventPrinter::onAVFileStateChanged(const char* uid, const char* sourceId, int mediaType,
                                              bool paused, int64_t position) {
    line_.callback("onAVFileStateChanged", {{"uid", uid},
                                            {"sourceId", sourceId},
                                            {"mediaType", mediaType},
                                            {"paused", paused},
                                            {"position", position}});
}

void EngineEventPrinter::onJoinOtherChannelResult(const char* otherChannelId, int result) {
    line_.callback("onJoinOtherChannelResult",
                   {{"otherChannelId", otherChannelId}, {"result", result}});
}

void EngineEventPrinter::reservedC() {
    line_.callback("reservedC");
}

void EngineEventPrinter::onAddPublishStreamUrl(const char* url) {
    line_.callback("onAddPublishStreamUrl", {{"url", url}});
}

void EngineEventPrinter::onRemovePublishStreamUrl(const char* url) {
    line_.callback("onRemovePublishStreamUrl", {{"url", url}});
}

void EngineEventPrinter::onSetLiveTranscoding(const LiveTranscoding* settings) {
    line_.callback("onSetLiveTranscoding", {{"settings", settings}});
}

void EngineEventPrinter::onChannelMediaRelayStateChanged(const char* destChannelName, int state,
                                                         int code) {
    line_.callback("onChannelMediaRelayStateChanged",
                   {{"destChannelName", destChannelName}, {"state", state}, {"code", code}});
}

void EngineEventPrinter::onChannelForceClosed(const char* channelId, int reasonCode) {
    line_.callback("onChannelForceClosed", {{"channelId", channelId}, {"reasonCode", reasonCode}});
}

void EngineEventPrinter::onServerTimestamp(unsigned serverTs) {
    line_.callback("onServerTimestamp", {{"serverTs", serverTs}});
}

void EngineEventPrinter::onJoinSignalInfo(const char* docAddress, const char* serialId) {
    line_.callback("onJoinSignalInfo", {{"docAddress", docAddress}, {"serialId", serialId}});
}

void EngineEventPrinter::onSetProperty(const char* id, const char* fromId, const char* properties) {
    line_.callback("onSetProperty", {{"id", id}, {"fromId", fromId}, {"properties", properties}});
}

void EngineEventPrinter::onChatMessage(const char* fromId, const char* msg, const char* extraData) {
    line_.callback("onChatMessage", {{"fromId", fromId}, {"msg", msg}, {"extraData", extraData}});
}

void EngineEventPrinter::onPubMsg(const char* id, const char* name, const char* fromId,
                                  const char* toId, const char* data, const char* associatedUserId,
                                  const char* associatedMsgId, unsigned ts, const char* extraData,
                                  bool fromJoinList, int64_t seq) {
    line_.callback("onPubMsg", {{"id", id},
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

void EngineEventPrinter::onDelMsg(const char* id, const char* name, const char* fromId,
                                  const char* toId, const char* associatedUserId,
                                  const char* associatedMsgId, unsigned ts, const char* data,
                                  int64_t seq) {
    line_.callback("onDelMsg", {{"id", id},
                                {"name", name},
                                {"fromId", fromId},
                                {"toId", toId},
                                {"associatedUserId", associatedUserId},
                                {"associatedMsgId", associatedMsgId},
                                {"ts", ts},
                                {"data", data},
                                {"seq", seq}});
}

void EngineEventPrinter::onLocalUserEvicted(int reason) {
    line_.callback("onLocalUserEvicted", {{"reason", reason}});
}

void EngineEventPrinter::onRecordControl(const char* data) {
    line_.callback("onRecordControl", {{"data", data}});
}

void EngineEventPrinter::onMsgListEnd() {
    line_.callback("onMsgListEnd");
}

void EngineEventPrinter::onTranslatedChatMessage(const char* fromId, const char* msg,
                                                 const char* extraData) {
    line_.callback("onTranslatedChatMessage",
                   {{"fromId", fromId}, {"msg", msg}, {"extraData", extraData}});
}
