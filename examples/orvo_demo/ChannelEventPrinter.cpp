/*
 * Turns the callbacks of one channel into printed lines. A single line printer, built from the
 * actor and the channel id, serves two routes: a few callbacks hand it their own name and values,
 * and the rest drop the channel pointer and pass their other arguments unchanged to an engine
 * event printer built on that same line printer. The two join callbacks also tell the room
 * progress, after their line. The engine event printer received the same progress object, so news
 * of users and of leaving can reach it from here only by that route.
 */
#include "ChannelEventPrinter.h"

using namespace orvo;

// For the channel id "demo" the second argument of line_ is "channel=demo". events_ takes line_ in
// its constructor, so line_ has to exist first; what decides this is the order of the members in
// the class, not the order of this list. The caller's progress is held by reference and must
// outlive this object.
ChannelEventPrinter::ChannelEventPrinter(const std::string& actor, const std::string& channelId,
                                         RoomProgress& progress)
    : line_(actor, "channel=" + channelId), events_(line_, progress), progress_(progress) {}

// The channel forms that differ from the engine forms print themselves; the others print
// through the engine handler's forms, the channel standing in front of every line.
void ChannelEventPrinter::reservedD() {
    // The one override without a channel pointer. Only line_ ties the printed line to its channel,
    // as there are no values to add.
    line_.callback("reservedD");
}

// The channel pointer is left unnamed here and in the overrides below: the channel a line shows is
// the id given to the constructor, never one read from the pointer. One printer therefore fits one
// channel; attached to a second one, it would print the first one's id for both.
void ChannelEventPrinter::onError(IOrvoChannel*, int code, const char* message) {
    events_.onError(code, message);
}

void ChannelEventPrinter::onChannelConnectionState(IOrvoChannel*, int state, int reason) {
    events_.onChannelConnectionState(state, reason);
}

void ChannelEventPrinter::onConnectionLost(IOrvoChannel*) {
    events_.onConnectionLost();
}

void ChannelEventPrinter::onJoinChannelSuccess(IOrvoChannel*, const char* uid, int elapsedMs) {
    // Each pair is a label and its value, in the order wanted on the line. The labels are plain
    // text, so renaming a parameter does not change them.
    line_.callback("onJoinChannelSuccess", {{"uid", uid}, {"elapsedMs", elapsedMs}});
    // This callback does not pass through events_, so the progress has to be told here. The call
    // comes after the line, so whatever reacts to the progress starts once the join has been
    // handed to line_.
    progress_.joined();
}

void ChannelEventPrinter::onRejoinChannelSuccess(IOrvoChannel*, const char* uid, int elapsedMs) {
    line_.callback("onRejoinChannelSuccess", {{"uid", uid}, {"elapsedMs", elapsedMs}});
    // A rejoin counts as a join for the progress. A channel that joins once and rejoins twice
    // makes three joined() calls, so joined() has to put up with being repeated.
    progress_.joined();
}

void ChannelEventPrinter::onLeaveChannel(IOrvoChannel*, const RtcStats* stats) {
    // progress_ is not told here: events_ was built with the same object and is the only way news
    // of the leave gets to it. The stats pointer goes on unread, so a null one arrives there as
    // null.
    events_.onLeaveChannel(stats);
}

void ChannelEventPrinter::onClientRoleChanged(IOrvoChannel*, int oldRole, int newRole) {
    events_.onClientRoleChanged(oldRole, newRole);
}

void ChannelEventPrinter::onUserOnline(IOrvoChannel*, const char* uid, const char* properties,
                                       int fromJoinList, const char* fromChannelName) {
    // fromJoinList is an int in this callback but a bool in onPubMsg; each is passed on in its own
    // type, without conversion.
    events_.onUserOnline(uid, properties, fromJoinList, fromChannelName);
}

void ChannelEventPrinter::onUserOffline(IOrvoChannel*, const char* uid, int reason) {
    events_.onUserOffline(uid, reason);
}

void ChannelEventPrinter::onRequestToken(IOrvoChannel*) {
    events_.onRequestToken();
}

void ChannelEventPrinter::onTokenPrivilegeWillExpire(IOrvoChannel*, const char* token) {
    events_.onTokenPrivilegeWillExpire(token);
}

void ChannelEventPrinter::onRtcStats(IOrvoChannel*, const RtcStats* stats) {
    // Like the other callbacks that bring a struct, this one only passes the pointer along during
    // the call. Nothing in this class keeps it for later.
    events_.onRtcStats(stats);
}

void ChannelEventPrinter::onNetworkQuality(IOrvoChannel*, const char* peerText, int quality1,
                                           int quality2) {
    events_.onNetworkQuality(peerText, quality1, quality2);
}

void ChannelEventPrinter::onRemoteVideoStats(IOrvoChannel*, const RemoteVideoStats* stats) {
    events_.onRemoteVideoStats(stats);
}

void ChannelEventPrinter::onRemoteAudioStats(IOrvoChannel*, const RemoteAudioStats* stats) {
    events_.onRemoteAudioStats(stats);
}

void ChannelEventPrinter::onRemoteAudioStateChanged(IOrvoChannel*, const char* uid, int state,
                                                    int reason) {
    events_.onRemoteAudioStateChanged(uid, state, reason);
}

void ChannelEventPrinter::onFirstRemoteVideoFrame(IOrvoChannel*, const char* uid, int mediaType,
                                                  const char* streamId, int width, int height) {
    events_.onFirstRemoteVideoFrame(uid, mediaType, streamId, width, height);
}

void ChannelEventPrinter::onRemoteVideoSizeChange(IOrvoChannel*, const char* peerText,
                                                  int mediaType, const char* streamText, int width,
                                                  int height) {
    // The two texts share a type, as do the three numbers, so the compiler would not notice a
    // swap. The order has to stay that of the engine form.
    events_.onRemoteVideoSizeChange(peerText, mediaType, streamText, width, height);
}

void ChannelEventPrinter::onRemoteVideoStateChanged(IOrvoChannel*, const char* peerText,
                                                    int mediaType, const char* connectionId,
                                                    int state, int reason, const char* streamInfo) {
    events_.onRemoteVideoStateChanged(peerText, mediaType, connectionId, state, reason, streamInfo);
}

void ChannelEventPrinter::onFirstRemoteAudioFrame(IOrvoChannel*, const char* uid) {
    events_.onFirstRemoteAudioFrame(uid);
}

void ChannelEventPrinter::onMovieStateChanged(IOrvoChannel*, const char* movie, int state,
                                              int reason) {
    events_.onMovieStateChanged(movie, state, reason);
}

void ChannelEventPrinter::onMovieProgress(IOrvoChannel*, const char* movie, int value1, int value2,
                                          int value3, int value4) {
    // Four ints in a row: their position is all that tells them apart.
    events_.onMovieProgress(movie, value1, value2, value3, value4);
}

void ChannelEventPrinter::onAudioEffectFinish(IOrvoChannel*, int soundId) {
    events_.onAudioEffectFinish(soundId);
}

void ChannelEventPrinter::onUserPublished(IOrvoChannel*, const char* uid, int mediaType,
                                          const char* connectionId) {
    events_.onUserPublished(uid, mediaType, connectionId);
}

void ChannelEventPrinter::onUserUnpublished(IOrvoChannel*, const char* uid, int mediaType,
                                            const char* connectionId) {
    events_.onUserUnpublished(uid, mediaType, connectionId);
}

void ChannelEventPrinter::OnSharedWindowClosed(IOrvoChannel*, WindowId windowId) {
    // The capital O belongs to the name in both interfaces; the override compiles only with this
    // exact spelling.
    events_.OnSharedWindowClosed(windowId);
}

void ChannelEventPrinter::onSpeakerVolumes(IOrvoChannel*, const SpeakerVolumeInfo* speakers,
                                           unsigned count, int totalVolume) {
    // speakers and count describe one array and have to travel together; the array is not walked
    // here.
    events_.onSpeakerVolumes(speakers, count, totalVolume);
}

void ChannelEventPrinter::onActiveSpeaker(IOrvoChannel*, const char* uid) {
    events_.onActiveSpeaker(uid);
}

void ChannelEventPrinter::onAddPublishStreamUrl(IOrvoChannel*, const char* url) {
    events_.onAddPublishStreamUrl(url);
}

void ChannelEventPrinter::onRemovePublishStreamUrl(IOrvoChannel*, const char* url) {
    events_.onRemovePublishStreamUrl(url);
}

void ChannelEventPrinter::onChannelMediaRelayStateChanged(IOrvoChannel*, int state, int code) {
    // Printed directly with line_, so events_ never sees this callback and the progress hears
    // nothing of it.
    line_.callback("onChannelMediaRelayStateChanged", {{"state", state}, {"code", code}});
}

void ChannelEventPrinter::onSetLiveTranscoding(IOrvoChannel*, const LiveTranscoding* settings) {
    events_.onSetLiveTranscoding(settings);
}

void ChannelEventPrinter::onAVFileFromLibraryStatus(IOrvoChannel*, const char* text1,
                                                    const char* text2, int mediaType,
                                                    const char* key, int status,
                                                    const char* recorded) {
    events_.onAVFileFromLibraryStatus(text1, text2, mediaType, key, status, recorded);
}

void ChannelEventPrinter::onAVFileStateChanged(IOrvoChannel*, const char* uid, const char* sourceId,
                                               int mediaType, bool paused, int64_t position) {
    // position stays 64 bits wide all the way; narrowing it to int on the way would cut large
    // values.
    events_.onAVFileStateChanged(uid, sourceId, mediaType, paused, position);
}

void ChannelEventPrinter::onStreamMessage(IOrvoChannel*, const char* peerText, const char* data,
                                          int length) {
    // The data goes on as pointer and length, with no copy and no search for a terminating zero,
    // so bytes after a zero are still within the length given.
    events_.onStreamMessage(peerText, data, length);
}

void ChannelEventPrinter::onSetProperty(IOrvoChannel*, const char* id, const char* fromId,
                                        const char* properties) {
    events_.onSetProperty(id, fromId, properties);
}

void ChannelEventPrinter::onChatMessage(IOrvoChannel*, const char* fromId, const char* msg,
                                        const char* extraData) {
    events_.onChatMessage(fromId, msg, extraData);
}

void ChannelEventPrinter::onPubMsg(IOrvoChannel*, const char* id, const char* name,
                                   const char* fromId, const char* toId, const char* data,
                                   const char* associatedUserId, const char* associatedMsgId,
                                   unsigned ts, const char* extraData, bool fromJoinList,
                                   int64_t seq) {
    // Seven of these arguments are texts, so a swap would compile and just print values under the
    // wrong labels. Compare with onDelMsg before copying a line: here data comes before the
    // associated ids, there it follows ts.
    events_.onPubMsg(id, name, fromId, toId, data, associatedUserId, associatedMsgId, ts, extraData,
                     fromJoinList, seq);
}

void ChannelEventPrinter::onDelMsg(IOrvoChannel*, const char* id, const char* name,
                                   const char* fromId, const char* toId,
                                   const char* associatedUserId, const char* associatedMsgId,
                                   unsigned ts, const char* data, int64_t seq) {
    // data stands after ts here, and there are no extraData or fromJoinList arguments, so this
    // list is not a shortened onPubMsg.
    events_.onDelMsg(id, name, fromId, toId, associatedUserId, associatedMsgId, ts, data, seq);
}

void ChannelEventPrinter::onLocalUserEvicted(IOrvoChannel*, int reason) {
    events_.onLocalUserEvicted(reason);
}

void ChannelEventPrinter::onRecordControl(IOrvoChannel*, const char* data) {
    events_.onRecordControl(data);
}

void ChannelEventPrinter::onMsgListEnd(IOrvoChannel*) {
    events_.onMsgListEnd();
}

void ChannelEventPrinter::onTranslatedChatMessage(IOrvoChannel*, const char* fromId,
                                                  const char* msg, const char* extraData) {
    events_.onTranslatedChatMessage(fromId, msg, extraData);
}
