/*
 * Turns the engine's callback interface into lines of text, with one short override per callback
 * and no state except the reference line_. The engine calls an override, which builds a braced
 * list of name and value pairs, and the line type does the formatting and the output. The static
 * type of each value picks the constructor of Field, so numbers, flags, strings and pointers to
 * records all go through the same call. Nothing here reacts to an event; that is left to derived
 * handlers.
 */
#pragma once

#include "FieldText.h"

#include <OrvoSdk.h>

#include <cstring>

// Writes every engine callback as one line of `Line` (the demo's EventLine, the chaos member's
// Timeline): its name and its arguments as fields, records and byte buffers through the texts
// of FieldText.h, a token only by its length. A handler that reacts to some callbacks derives,
// overrides them and calls these first. Line is any type with
// callback(const char* name, std::initializer_list<Line::Field>), Field built from a name and a
// value. Thread: each callback on the thread the engine makes it on; never calls back into the
// engine. Lifetime: the line outlives the handler, which outlives the engine.
template <class Line> class EngineCallbackLines : public orvo::IOrvoEngineEventHandler {
public:
    // Takes a non-const reference, so a temporary line is refused by the compiler. explicit keeps
    // a line from turning into a handler unnoticed.
    explicit EngineCallbackLines(Line& line) : line_(line) {}

    // state and reason are handed on as plain numbers. This class has no table of names for them,
    // so a value added to the engine later needs no change here.
    void onChannelConnectionState(int state, int reason) override {
        line_.callback("onChannelConnectionState", {{"state", state}, {"reason", reason}});
    }

    // Passes the name alone, so a Line type must accept a call without fields, through a default
    // argument or an overload.
    void onConnectionLost() override {
        line_.callback("onConnectionLost");
    }

    // String pointers go to the Field as they came, without a test for null, here and in the other
    // overrides that pass strings directly. A Field type for a new Line has to decide itself what
    // to do with null.
    void onJoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override {
        line_.callback("onJoinChannelSuccess",
                       {{"channelId", channelId}, {"uid", uid}, {"elapsedMs", elapsedMs}});
    }

    // Has the same fields as onJoinChannelSuccess, so only the name tells a rejoin from a first
    // join in the output.
    void onRejoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override {
        line_.callback("onRejoinChannelSuccess",
                       {{"channelId", channelId}, {"uid", uid}, {"elapsedMs", elapsedMs}});
    }

    // fromJoinList is an int here but a bool in onPubMsg. The two can therefore pick different
    // Field constructors and need not look alike in the output.
    void onUserOnline(const char* uid, const char* properties, int fromJoinList,
                      const char* fromChannelName) override {
        line_.callback("onUserOnline", {{"uid", uid},
                                        {"properties", properties},
                                        {"fromJoinList", fromJoinList},
                                        {"fromChannelName", fromChannelName}});
    }

    void onUserOffline(const char* uid, int reason) override {
        line_.callback("onUserOffline", {{"uid", uid}, {"reason", reason}});
    }

    // The record goes in as a typed pointer, so Field needs a constructor for that type. Pointers
    // convert to bool implicitly: if Field takes a bool but not this record, the code can still
    // compile and show a mere flag. Check this whenever a record type is added.
    void onLeaveChannel(const orvo::RtcStats* stats) override {
        line_.callback("onLeaveChannel", {{"stats", stats}});
    }

    void onClientRoleChanged(int oldRole, int newRole) override {
        line_.callback("onClientRoleChanged", {{"oldRole", oldRole}, {"newRole", newRole}});
    }

    // The array carries no length of its own, so speakers and count must go to speakersText
    // together. count gets no field. A temporary text made in this list lives only until the
    // statement ends, so the line may read it during the call but must not keep a pointer to it.
    void onSpeakerVolumes(const orvo::SpeakerVolumeInfo* speakers, unsigned count,
                          int totalVolume) override {
        line_.callback("onSpeakerVolumes",
                       {{"speakers", speakersText(speakers, count)}, {"totalVolume", totalVolume}});
    }

    void onActiveSpeaker(const char* uid) override {
        line_.callback("onActiveSpeaker", {{"uid", uid}});
    }

    // muted stays a bool and is not widened to int, so that Field can show it as a flag beside the
    // two numbers.
    void onAudioDeviceVolumeChanged(int deviceType, int volume, bool muted) override {
        line_.callback("onAudioDeviceVolumeChanged",
                       {{"deviceType", deviceType}, {"volume", volume}, {"muted", muted}});
    }

    void onFirstLocalVideoFrame(int width, int height, const char* sourceId) override {
        line_.callback("onFirstLocalVideoFrame",
                       {{"width", width}, {"height", height}, {"sourceId", sourceId}});
    }

    // The fields follow the order of the parameters, so a line of output can be read against the
    // signature. Keep that order when a parameter is added.
    void onFirstRemoteVideoFrame(const char* uid, int mediaType, const char* streamId, int width,
                                 int height) override {
        line_.callback("onFirstRemoteVideoFrame", {{"uid", uid},
                                                   {"mediaType", mediaType},
                                                   {"streamId", streamId},
                                                   {"width", width},
                                                   {"height", height}});
    }

    void onLocalVideoStateChanged(int state, int error, const char* deviceId) override {
        line_.callback("onLocalVideoStateChanged",
                       {{"state", state}, {"error", error}, {"deviceId", deviceId}});
    }

    // peerText and connectionId are passed on whole. Nothing here splits them or takes peerText
    // for a plain uid, so a derived handler that needs a part of them has to do that itself.
    void onRemoteVideoStateChanged(const char* peerText, int mediaType, const char* connectionId,
                                   int state, int reason, const char* streamInfo) override {
        line_.callback("onRemoteVideoStateChanged", {{"peerText", peerText},
                                                     {"mediaType", mediaType},
                                                     {"connectionId", connectionId},
                                                     {"state", state},
                                                     {"reason", reason},
                                                     {"streamInfo", streamInfo}});
    }

    // The statistics callbacks all use the field name stats, but each pointer has its own record
    // type, except that onRtcStats and onLeaveChannel share RtcStats. Overload resolution picks
    // the text from that type, so a cast to a common pointer type would lose the record's
    // contents.
    void onLocalVideoStats(const orvo::LocalVideoStats* stats) override {
        line_.callback("onLocalVideoStats", {{"stats", stats}});
    }

    void onRemoteVideoStats(const orvo::RemoteVideoStats* stats) override {
        line_.callback("onRemoteVideoStats", {{"stats", stats}});
    }

    void onLocalAudioStats(const orvo::LocalAudioStats* stats) override {
        line_.callback("onLocalAudioStats", {{"stats", stats}});
    }

    void onRemoteAudioStats(const orvo::RemoteAudioStats* stats) override {
        line_.callback("onRemoteAudioStats", {{"stats", stats}});
    }

    void onLocalAudioStateChanged(int state, int error) override {
        line_.callback("onLocalAudioStateChanged", {{"state", state}, {"error", error}});
    }

    // Not a mirror of the local callback: it has a uid in front, and a reason where
    // onLocalAudioStateChanged has an error. Code that reads the output must treat the two lines
    // separately.
    void onRemoteAudioStateChanged(const char* uid, int state, int reason) override {
        line_.callback("onRemoteAudioStateChanged",
                       {{"uid", uid}, {"state", state}, {"reason", reason}});
    }

    // The callback carries no time, so a line that should show when the first frame came has to
    // add its own time stamp.
    void onFirstLocalAudioFrame() override {
        line_.callback("onFirstLocalAudioFrame");
    }

    void onFirstRemoteAudioFrame(const char* uid) override {
        line_.callback("onFirstRemoteAudioFrame", {{"uid", uid}});
    }

    void onLocalVideoSizeChange(int width, int height, const char* sourceId) override {
        line_.callback("onLocalVideoSizeChange",
                       {{"width", width}, {"height", height}, {"sourceId", sourceId}});
    }

    // Unlike the local size change, this one names a peer and a media type, because several remote
    // pictures can change size independently.
    void onRemoteVideoSizeChange(const char* peerText, int mediaType, const char* streamText,
                                 int width, int height) override {
        line_.callback("onRemoteVideoSizeChange", {{"peerText", peerText},
                                                   {"mediaType", mediaType},
                                                   {"streamText", streamText},
                                                   {"width", width},
                                                   {"height", height}});
    }

    void onVideoDeviceStateChanged(int deviceType, int state, const char* deviceId) override {
        line_.callback("onVideoDeviceStateChanged",
                       {{"deviceType", deviceType}, {"state", state}, {"deviceId", deviceId}});
    }

    // Its signature equals that of onVideoDeviceStateChanged, so a wrong name in the quotes would
    // compile and mislabel the line. The compiler checks the method against the interface through
    // override, but not the text; change both together.
    void onAudioDeviceStateChanged(int deviceType, int state, const char* deviceId) override {
        line_.callback("onAudioDeviceStateChanged",
                       {{"deviceType", deviceType}, {"state", state}, {"deviceId", deviceId}});
    }

    // May reuse the text made for onLeaveChannel, as both hand over an RtcStats pointer.
    void onRtcStats(const orvo::RtcStats* stats) override {
        line_.callback("onRtcStats", {{"stats", stats}});
    }

    // The two numbers keep neutral names, so the output makes no claim about what sets them apart.
    // Their position is the only link to the engine's argument order.
    void onNetworkQuality(const char* peerText, int quality1, int quality2) override {
        line_.callback("onNetworkQuality",
                       {{"peerText", peerText}, {"quality1", quality1}, {"quality2", quality2}});
    }

    void onMovieStateChanged(const char* movie, int state, int reason) override {
        line_.callback("onMovieStateChanged",
                       {{"movie", movie}, {"state", state}, {"reason", reason}});
    }

    // A virtual method of its own, although its parameters equal those of onFirstLocalVideoFrame.
    // If the engine makes both calls, two lines appear, and overriding one in a derived handler
    // leaves the other as it is.
    void onFirstLocalVideoFrameEx(int width, int height, const char* sourceId) override {
        line_.callback("onFirstLocalVideoFrameEx",
                       {{"width", width}, {"height", height}, {"sourceId", sourceId}});
    }

    // The numbers are labelled by position only: the arguments 5, 6, 7 and 8 become value1 5,
    // value2 6, value3 7 and value4 8.
    void onMovieProgress(const char* movie, int value1, int value2, int value3,
                         int value4) override {
        line_.callback("onMovieProgress", {{"movie", movie},
                                           {"value1", value1},
                                           {"value2", value2},
                                           {"value3", value3},
                                           {"value4", value4}});
    }

    void onAudioEffectFinish(int soundId) override {
        line_.callback("onAudioEffectFinish", {{"soundId", soundId}});
    }

    // Only writes the error. It ends no wait and starts no retry, so a handler whose run depends
    // on errors has to override it and call this version first.
    void onError(int code, const char* message) override {
        line_.callback("onError", {{"code", code}, {"message", message}});
    }

    void onUserPublished(const char* uid, int mediaType, const char* connectionId) override {
        line_.callback("onUserPublished",
                       {{"uid", uid}, {"mediaType", mediaType}, {"connectionId", connectionId}});
    }

    // Uses the same three fields as onUserPublished, so the lines of both callbacks can be
    // compared field by field.
    void onUserUnpublished(const char* uid, int mediaType, const char* connectionId) override {
        line_.callback("onUserUnpublished",
                       {{"uid", uid}, {"mediaType", mediaType}, {"connectionId", connectionId}});
    }

    // The null test must come before strlen, which may not be given a null pointer. A token of 12
    // characters gives tokenLength 12; null and an empty string both give 0 and look the same in
    // the output. The cast brings the size_t of strlen to the int used for the other lengths. A
    // derived handler should keep to the length as well.
    void onTokenPrivilegeWillExpire(const char* token) override {
        // A token is a credential: the output shows only that one came.
        line_.callback("onTokenPrivilegeWillExpire",
                       {{"tokenLength", static_cast<int>(token ? std::strlen(token) : 0)}});
    }

    // Supplies no token. An answer needs a call to the engine, which this class does not make, so
    // a derived handler has to arrange for it elsewhere.
    void onRequestToken() override {
        line_.callback("onRequestToken");
    }

    // Overridden like the rest, so that a call of this method leaves a line and does not pass
    // unseen.
    void reservedA() override {
        line_.callback("reservedA");
    }

    void reservedB() override {
        line_.callback("reservedB");
    }

    // The capital O belongs to the interface: with a small one, override would make the compiler
    // reject the method. The text in quotes keeps the same spelling. Field must also accept
    // whatever type orvo::WindowId stands for.
    void OnSharedWindowClosed(orvo::WindowId windowId) override {
        line_.callback("OnSharedWindowClosed", {{"windowId", windowId}});
    }

    void onDecompressResult(const char* zipPath, bool success) override {
        line_.callback("onDecompressResult", {{"zipPath", zipPath}, {"success", success}});
    }

    void onNetworkTestQuality(int quality) override {
        line_.callback("onNetworkTestQuality", {{"quality", quality}});
    }

    // Another record passed by pointer: Field needs a constructor for LastmileProbeResult, or the
    // pointer may end up as a flag.
    void onLastmileProbeReport(const orvo::LastmileProbeResult* result) override {
        line_.callback("onLastmileProbeReport", {{"result", result}});
    }

    void onPermissionControl(int kind, bool hasPermission) override {
        line_.callback("onPermissionControl", {{"kind", kind}, {"hasPermission", hasPermission}});
    }

    // atTime comes as text and is neither parsed nor reformatted. Of the three audit callbacks
    // this is the only one with a streamId.
    void onAuditAlertFromStream(const char* atTime, const char* channelId, const char* uid,
                                const char* streamId, const char* desc) override {
        line_.callback("onAuditAlertFromStream", {{"atTime", atTime},
                                                  {"channelId", channelId},
                                                  {"uid", uid},
                                                  {"streamId", streamId},
                                                  {"desc", desc}});
    }

    void onAuditAlertNoStream(const char* atTime, const char* channelId, const char* uid,
                              const char* desc) override {
        line_.callback(
            "onAuditAlertNoStream",
            {{"atTime", atTime}, {"channelId", channelId}, {"uid", uid}, {"desc", desc}});
    }

    // Takes the same parameters as onAuditAlertNoStream, so the name in quotes is all that
    // separates the two in the output.
    void onAuditAlertFromChat(const char* atTime, const char* channelId, const char* uid,
                              const char* desc) override {
        line_.callback(
            "onAuditAlertFromChat",
            {{"atTime", atTime}, {"channelId", channelId}, {"uid", uid}, {"desc", desc}});
    }

    void onMicRecordingFile(const char* text1, const char* text2, int value1, int value2) override {
        line_.callback(
            "onMicRecordingFile",
            {{"text1", text1}, {"text2", text2}, {"value1", value1}, {"value2", value2}});
    }

    // Sets no limit on the length of text; any shortening is up to the line type.
    void onTranslateWavFileToTextResult(const char* wavPath, const char* text) override {
        line_.callback("onTranslateWavFileToTextResult", {{"wavPath", wavPath}, {"text", text}});
    }

    // data is a buffer measured by length and need not end in a zero byte. Passed directly as a
    // string field it could be read past its end, so it must go through bytesText. length stays a
    // field of its own, so the size is stated whatever form the bytes take.
    void onStreamMessage(const char* peerText, const char* data, int length) override {
        line_.callback(
            "onStreamMessage",
            {{"peerText", peerText}, {"data", bytesText(data, length)}, {"length", length}});
    }

    void onAVFileFromLibraryStatus(const char* text1, const char* text2, int mediaType,
                                   const char* key, int status, const char* recorded) override {
        line_.callback("onAVFileFromLibraryStatus", {{"text1", text1},
                                                     {"text2", text2},
                                                     {"mediaType", mediaType},
                                                     {"key", key},
                                                     {"status", status},
                                                     {"recorded", recorded}});
    }

    // position has 64 bits, and a value such as 3000000000 does not fit in an int. Field therefore
    // needs a 64-bit constructor; with only int, unsigned and bool to choose from, the call would
    // be ambiguous and fail to compile.
    void onAVFileStateChanged(const char* uid, const char* sourceId, int mediaType, bool paused,
                              int64_t position) override {
        line_.callback("onAVFileStateChanged", {{"uid", uid},
                                                {"sourceId", sourceId},
                                                {"mediaType", mediaType},
                                                {"paused", paused},
                                                {"position", position}});
    }

    void onJoinOtherChannelResult(const char* otherChannelId, int result) override {
        line_.callback("onJoinOtherChannelResult",
                       {{"otherChannelId", otherChannelId}, {"result", result}});
    }

    void reservedC() override {
        line_.callback("reservedC");
    }

    void onAddPublishStreamUrl(const char* url) override {
        line_.callback("onAddPublishStreamUrl", {{"url", url}});
    }

    void onRemovePublishStreamUrl(const char* url) override {
        line_.callback("onRemovePublishStreamUrl", {{"url", url}});
    }

    // Shows the settings through their record pointer, so a new member of LiveTranscoding appears
    // only once the text for that record includes it.
    void onSetLiveTranscoding(const orvo::LiveTranscoding* settings) override {
        line_.callback("onSetLiveTranscoding", {{"settings", settings}});
    }

    void onChannelMediaRelayStateChanged(const char* destChannelName, int state,
                                         int code) override {
        line_.callback("onChannelMediaRelayStateChanged",
                       {{"destChannelName", destChannelName}, {"state", state}, {"code", code}});
    }

    // Writes the line and leaves any waiting code alone. A handler that must stop waiting when its
    // channel is closed has to override this.
    void onChannelForceClosed(const char* channelId, int reasonCode) override {
        line_.callback("onChannelForceClosed",
                       {{"channelId", channelId}, {"reasonCode", reasonCode}});
    }

    // Kept unsigned on the way to the Field: 3000000000 fits in 32 unsigned bits but would not
    // survive a cast to int.
    void onServerTimestamp(unsigned serverTs) override {
        line_.callback("onServerTimestamp", {{"serverTs", serverTs}});
    }

    void onJoinSignalInfo(const char* docAddress, const char* serialId) override {
        line_.callback("onJoinSignalInfo", {{"docAddress", docAddress}, {"serialId", serialId}});
    }

    // properties is handed on as one text, without being taken apart.
    void onSetProperty(const char* id, const char* fromId, const char* properties) override {
        line_.callback("onSetProperty",
                       {{"id", id}, {"fromId", fromId}, {"properties", properties}});
    }

    void onChatMessage(const char* fromId, const char* msg, const char* extraData) override {
        line_.callback("onChatMessage",
                       {{"fromId", fromId}, {"msg", msg}, {"extraData", extraData}});
    }

    // Most of the parameters are strings, so the compiler cannot notice two of them swapped; check
    // each pair by its name. ts, fromJoinList and seq keep their own types, unsigned, bool and
    // 64-bit, and each needs a fitting Field constructor.
    void onPubMsg(const char* id, const char* name, const char* fromId, const char* toId,
                  const char* data, const char* associatedUserId, const char* associatedMsgId,
                  unsigned ts, const char* extraData, bool fromJoinList, int64_t seq) override {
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

    // Looks like onPubMsg but is ordered differently: data follows ts here, while there it follows
    // toId. It also has no extraData and no fromJoinList, so the field list of one cannot be
    // copied to the other.
    void onDelMsg(const char* id, const char* name, const char* fromId, const char* toId,
                  const char* associatedUserId, const char* associatedMsgId, unsigned ts,
                  const char* data, int64_t seq) override {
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

    void onLocalUserEvicted(int reason) override {
        line_.callback("onLocalUserEvicted", {{"reason", reason}});
    }

    void onRecordControl(const char* data) override {
        line_.callback("onRecordControl", {{"data", data}});
    }

    void onMsgListEnd() override {
        line_.callback("onMsgListEnd");
    }

    // Shares its fields with onChatMessage; only the name marks the message as a translated one.
    void onTranslatedChatMessage(const char* fromId, const char* msg,
                                 const char* extraData) override {
        line_.callback("onTranslatedChatMessage",
                       {{"fromId", fromId}, {"msg", msg}, {"extraData", extraData}});
    }

protected:
    // Protected, so that a derived handler can write lines of its own to the same output. No lock
    // is taken around its use here: if the engine makes callbacks on more than one thread, the
    // line type has to keep them apart itself.
    Line& line_;
};
