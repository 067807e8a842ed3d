#include "ChannelEventPrinter.h"

using namespace orvo;

ChannelEventPrinter::ChannelEventPrinter(const EventLine& line, RoomProgress& progress)
    : line_(line), progress_(progress) {}

void ChannelEventPrinter::reservedD() {
    line_.callback("reservedD");
}

void ChannelEventPrinter::onError(IOrvoChannel* channel, int code, const char* message) {
    line_.callback("onError", {{"channel", channel}, {"code", code}, {"message", message}});
    progress_.error(code, message ? message : "");
}

void ChannelEventPrinter::onChannelConnectionState(IOrvoChannel* channel, int state, int reason) {
    line_.callback("onChannelConnectionState", {{"channel", channel}, {"state", connectionStateText(state)}, {"reason", reason}});
    if (state == kConnectionStateFailed)
        progress_.connectionFailed();
}

void ChannelEventPrinter::onConnectionLost(IOrvoChannel* channel) {
    line_.callback("onConnectionLost", {{"channel", channel}});
}

void ChannelEventPrinter::onJoinChannelSuccess(IOrvoChannel* channel, const char* uid, int elapsedMs) {
    line_.callback("onJoinChannelSuccess", {{"channel", channel}, {"uid", uid}, {"elapsedMs", elapsedMs}});
    progress_.joined();
}

void ChannelEventPrinter::onRejoinChannelSuccess(IOrvoChannel* channel, const char* uid, int elapsedMs) {
    line_.callback("onRejoinChannelSuccess", {{"channel", channel}, {"uid", uid}, {"elapsedMs", elapsedMs}});
    progress_.joined();
}

void ChannelEventPrinter::onLeaveChannel(IOrvoChannel* channel, const RtcStats* stats) {
    line_.callback("onLeaveChannel", {{"channel", channel}, {"stats", stats}});
    progress_.left();
}

void ChannelEventPrinter::onClientRoleChanged(IOrvoChannel* channel, int oldRole, int newRole) {
    line_.callback("onClientRoleChanged", {{"channel", channel}, {"oldRole", oldRole}, {"newRole", newRole}});
}

void ChannelEventPrinter::onUserOnline(IOrvoChannel* channel, const char* uid, const char* properties, int fromJoinList, const char* fromChannelName) {
    line_.callback("onUserOnline", {{"channel", channel}, {"uid", uid}, {"properties", properties}, {"fromJoinList", fromJoinList}, {"fromChannelName", fromChannelName}});
    progress_.userOnline(uid ? uid : "");
}

void ChannelEventPrinter::onUserOffline(IOrvoChannel* channel, const char* uid, int reason) {
    line_.callback("onUserOffline", {{"channel", channel}, {"uid", uid}, {"reason", reason}});
    progress_.userOffline(uid ? uid : "");
}

void ChannelEventPrinter::onRequestToken(IOrvoChannel* channel) {
    line_.callback("onRequestToken", {{"channel", channel}});
}

void ChannelEventPrinter::onTokenPrivilegeWillExpire(IOrvoChannel* channel, const char* token) {
    line_.callback("onTokenPrivilegeWillExpire", {{"channel", channel}, {"token", token}});
}

void ChannelEventPrinter::onRtcStats(IOrvoChannel* channel, const RtcStats* stats) {
    line_.callback("onRtcStats", {{"channel", channel}, {"stats", stats}});
}

void ChannelEventPrinter::onNetworkQuality(IOrvoChannel* channel, const char* peerText, int quality1, int quality2) {
    line_.callback("onNetworkQuality", {{"channel", channel}, {"peerText", peerText}, {"quality1", quality1}, {"quality2", quality2}});
}

void ChannelEventPrinter::onRemoteVideoStats(IOrvoChannel* channel, const RemoteVideoStats* stats) {
    line_.callback("onRemoteVideoStats", {{"channel", channel}, {"stats", stats}});
}

void ChannelEventPrinter::onRemoteAudioStats(IOrvoChannel* channel, const RemoteAudioStats* stats) {
    line_.callback("onRemoteAudioStats", {{"channel", channel}, {"stats", stats}});
}

void ChannelEventPrinter::onRemoteAudioStateChanged(IOrvoChannel* channel, const char* uid, int state, int reason) {
    line_.callback("onRemoteAudioStateChanged", {{"channel", channel}, {"uid", uid}, {"state", state}, {"reason", reason}});
}

void ChannelEventPrinter::onFirstRemoteVideoFrame(IOrvoChannel* channel, const char* uid, int mediaType, const char* streamId, int width, int height) {
    line_.callback("onFirstRemoteVideoFrame", {{"channel", channel}, {"uid", uid}, {"mediaType", mediaType}, {"streamId", streamId}, {"width", width}, {"height", height}});
}

void ChannelEventPrinter::onRemoteVideoSizeChange(IOrvoChannel* channel, const char* peerText, int mediaType, const char* streamText, int width, int height) {
    line_.callback("onRemoteVideoSizeChange", {{"channel", channel}, {"peerText", peerText}, {"mediaType", mediaType}, {"streamText", streamText}, {"width", width}, {"height", height}});
}

void ChannelEventPrinter::onRemoteVideoStateChanged(IOrvoChannel* channel, const char* peerText, int mediaType, const char* connectionId, int state, int reason, const char* streamInfo) {
    line_.callback("onRemoteVideoStateChanged", {{"channel", channel}, {"peerText", peerText}, {"mediaType", mediaType}, {"connectionId", connectionId}, {"state", state}, {"reason", reason}, {"streamInfo", streamInfo}});
}

void ChannelEventPrinter::onFirstRemoteAudioFrame(IOrvoChannel* channel, const char* uid) {
    line_.callback("onFirstRemoteAudioFrame", {{"channel", channel}, {"uid", uid}});
}

void ChannelEventPrinter::onMovieStateChanged(IOrvoChannel* channel, const char* movie, int state, int reason) {
    line_.callback("onMovieStateChanged", {{"channel", channel}, {"movie", movie}, {"state", state}, {"reason", reason}});
}

void ChannelEventPrinter::onMovieProgress(IOrvoChannel* channel, const char* movie, int value1, int value2, int value3, int value4) {
    line_.callback("onMovieProgress", {{"channel", channel}, {"movie", movie}, {"value1", value1}, {"value2", value2}, {"value3", value3}, {"value4", value4}});
}

void ChannelEventPrinter::onAudioEffectFinish(IOrvoChannel* channel, int soundId) {
    line_.callback("onAudioEffectFinish", {{"channel", channel}, {"soundId", soundId}});
}

void ChannelEventPrinter::onUserPublished(IOrvoChannel* channel, const char* uid, int mediaType, const char* connectionId) {
    line_.callback("onUserPublished", {{"channel", channel}, {"uid", uid}, {"mediaType", mediaType}, {"connectionId", connectionId}});
}

void ChannelEventPrinter::onUserUnpublished(IOrvoChannel* channel, const char* uid, int mediaType, const char* connectionId) {
    line_.callback("onUserUnpublished", {{"channel", channel}, {"uid", uid}, {"mediaType", mediaType}, {"connectionId", connectionId}});
}

void ChannelEventPrinter::OnSharedWindowClosed(IOrvoChannel* channel, WindowId windowId) {
    line_.callback("OnSharedWindowClosed", {{"channel", channel}, {"windowId", windowId}});
}

void ChannelEventPrinter::onSpeakerVolumes(IOrvoChannel* channel, const SpeakerVolumeInfo* speakers, unsigned count, int totalVolume) {
    line_.callback("onSpeakerVolumes", {{"channel", channel}, {"speakers", speakersText(speakers, count)}, {"totalVolume", totalVolume}});
}

void ChannelEventPrinter::onActiveSpeaker(IOrvoChannel* channel, const char* uid) {
    line_.callback("onActiveSpeaker", {{"channel", channel}, {"uid", uid}});
}

void ChannelEventPrinter::onAddPublishStreamUrl(IOrvoChannel* channel, const char* url) {
    line_.callback("onAddPublishStreamUrl", {{"channel", channel}, {"url", url}});
}

void ChannelEventPrinter::onRemovePublishStreamUrl(IOrvoChannel* channel, const char* url) {
    line_.callback("onRemovePublishStreamUrl", {{"channel", channel}, {"url", url}});
}

void ChannelEventPrinter::onChannelMediaRelayStateChanged(IOrvoChannel* channel, int state, int code) {
    line_.callback("onChannelMediaRelayStateChanged", {{"channel", channel}, {"state", state}, {"code", code}});
}

void ChannelEventPrinter::onSetLiveTranscoding(IOrvoChannel* channel, const LiveTranscoding* settings) {
    line_.callback("onSetLiveTranscoding", {{"channel", channel}, {"settings", settings}});
}

void ChannelEventPrinter::onAVFileFromLibraryStatus(IOrvoChannel* channel, const char* text1, const char* text2, int mediaType, const char* key, int status, const char* recorded) {
    line_.callback("onAVFileFromLibraryStatus", {{"channel", channel}, {"text1", text1}, {"text2", text2}, {"mediaType", mediaType}, {"key", key}, {"status", status}, {"recorded", recorded}});
}

void ChannelEventPrinter::onAVFileStateChanged(IOrvoChannel* channel, const char* uid, const char* sourceId, int mediaType, bool paused, int64_t position) {
    line_.callback("onAVFileStateChanged", {{"channel", channel}, {"uid", uid}, {"sourceId", sourceId}, {"mediaType", mediaType}, {"paused", paused}, {"position", position}});
}

void ChannelEventPrinter::onStreamMessage(IOrvoChannel* channel, const char* peerText, const char* data, int length) {
    line_.callback("onStreamMessage", {{"channel", channel}, {"peerText", peerText}, {"data", bytesText(data, length)}, {"length", length}});
}

void ChannelEventPrinter::onSetProperty(IOrvoChannel* channel, const char* id, const char* fromId, const char* properties) {
    line_.callback("onSetProperty", {{"channel", channel}, {"id", id}, {"fromId", fromId}, {"properties", properties}});
}

void ChannelEventPrinter::onChatMessage(IOrvoChannel* channel, const char* fromId, const char* msg, const char* extraData) {
    line_.callback("onChatMessage", {{"channel", channel}, {"fromId", fromId}, {"msg", msg}, {"extraData", extraData}});
}

void ChannelEventPrinter::onPubMsg(IOrvoChannel* channel, const char* id, const char* name, const char* fromId, const char* toId, const char* data, const char* associatedUserId, const char* associatedMsgId, unsigned ts, const char* extraData, bool fromJoinList, int64_t seq) {
    line_.callback("onPubMsg", {{"channel", channel}, {"id", id}, {"name", name}, {"fromId", fromId}, {"toId", toId}, {"data", data}, {"associatedUserId", associatedUserId}, {"associatedMsgId", associatedMsgId}, {"ts", ts}, {"extraData", extraData}, {"fromJoinList", fromJoinList}, {"seq", seq}});
}

void ChannelEventPrinter::onDelMsg(IOrvoChannel* channel, const char* id, const char* name, const char* fromId, const char* toId, const char* associatedUserId, const char* associatedMsgId, unsigned ts, const char* data, int64_t seq) {
    line_.callback("onDelMsg", {{"channel", channel}, {"id", id}, {"name", name}, {"fromId", fromId}, {"toId", toId}, {"associatedUserId", associatedUserId}, {"associatedMsgId", associatedMsgId}, {"ts", ts}, {"data", data}, {"seq", seq}});
}

void ChannelEventPrinter::onLocalUserEvicted(IOrvoChannel* channel, int reason) {
    line_.callback("onLocalUserEvicted", {{"channel", channel}, {"reason", reason}});
}

void ChannelEventPrinter::onRecordControl(IOrvoChannel* channel, const char* data) {
    line_.callback("onRecordControl", {{"channel", channel}, {"data", data}});
}

void ChannelEventPrinter::onMsgListEnd(IOrvoChannel* channel) {
    line_.callback("onMsgListEnd", {{"channel", channel}});
}

void ChannelEventPrinter::onTranslatedChatMessage(IOrvoChannel* channel, const char* fromId, const char* msg, const char* extraData) {
    line_.callback("onTranslatedChatMessage", {{"channel", channel}, {"fromId", fromId}, {"msg", msg}, {"extraData", extraData}});
}

