/*
 * Turns the room-message callbacks into single lines of text, so that a test compares or waits for
 * one string instead of checking arguments one by one. Each callback builds its text at once and
 * hands it to note(), which stores it in the recorder's message log. The form without a channel
 * passes nullptr; the form with one passes the pointer beside the text, not inside it. The longer
 * texts come from helpers shared by both forms, so their wording can't drift apart. Changing a
 * word or a separator here changes what the tests must expect.
 */
#include "tests/room/RoomMessageRecorder.h"

#include <chrono>

namespace orvo {
namespace {

// Joins the eleven fields with bars in the order of onPubMsg's parameters, so a swapped argument
// shows up as a changed text. fromJoinList becomes 1 or 0, as std::to_string takes the bool as an
// int. With id m1, name n, from u2, to u3, data d, associated user u4 and message m0, ts 7, extra
// data x, true and seq 12, the text is "pub m1|n|u2|u3|d|u4|m0|7|x|1|12".
std::string pubText(const char* id, const char* name, const char* fromId, const char* toId,
                    const char* data, const char* associatedUserId, const char* associatedMsgId,
                    unsigned ts, const char* extraData, bool fromJoinList, int64_t seq) {
    return "pub " + argText(id) + "|" + argText(name) + "|" + argText(fromId) + "|" +
           argText(toId) + "|" + argText(data) + "|" + argText(associatedUserId) + "|" +
           argText(associatedMsgId) + "|" + std::to_string(ts) + "|" + argText(extraData) + "|" +
           std::to_string(fromJoinList) + "|" + std::to_string(seq);
}

// Nine fields in the order of onDelMsg's parameters, which isn't that of a pub text: data comes
// after the timestamp, and there is no extraData or join-list flag. For example "del
// m1|n|u2|u3|u4|m0|7|d|12", where 7 is ts and d is data.
std::string delText(const char* id, const char* name, const char* fromId, const char* toId,
                    const char* associatedUserId, const char* associatedMsgId, unsigned ts,
                    const char* data, int64_t seq) {
    return "del " + argText(id) + "|" + argText(name) + "|" + argText(fromId) + "|" +
           argText(toId) + "|" + argText(associatedUserId) + "|" + argText(associatedMsgId) + "|" +
           std::to_string(ts) + "|" + argText(data) + "|" + std::to_string(seq);
}

// Needs a non-null settings, as it is read without a check. Only the width, the stream count and
// the entries' types get into the text; a change in another setting doesn't show. With width 640,
// two streams of types 1 and 3 and a third entry of type 0, the result is "transcoding width 640
// count 2 kinds 1 3 0". When streamCount equals kMaxStreams there is no entry past the used ones,
// and the second loop condition stops there.
std::string transcodingText(const LiveTranscoding* settings) {
    std::string result = "transcoding width " + std::to_string(settings->width) + " count " +
                         std::to_string(settings->streamCount) + " kinds";
    // One entry past the used ones shows what an unfilled entry holds.
    for (int i = 0; i <= settings->streamCount && i < LiveTranscoding::kMaxStreams; ++i)
        result += " " + std::to_string(settings->transcodingStreams[i].type);
    return result;
}

} // namespace

void RoomMessageRecorder::onChatMessage(const char* fromId, const char* msg,
                                        const char* extraData) {
    note(nullptr, "chat " + argText(fromId) + "|" + argText(msg) + "|" + argText(extraData));
}
void RoomMessageRecorder::onTranslatedChatMessage(const char* fromId, const char* msg,
                                                  const char* extraData) {
    note(nullptr, "translated " + argText(fromId) + "|" + argText(msg) + "|" + argText(extraData));
}
void RoomMessageRecorder::onPubMsg(const char* id, const char* name, const char* fromId,
                                   const char* toId, const char* data,
                                   const char* associatedUserId, const char* associatedMsgId,
                                   unsigned ts, const char* extraData, bool fromJoinList,
                                   int64_t seq) {
    note(nullptr, pubText(id, name, fromId, toId, data, associatedUserId, associatedMsgId, ts,
                          extraData, fromJoinList, seq));
}
void RoomMessageRecorder::onDelMsg(const char* id, const char* name, const char* fromId,
                                   const char* toId, const char* associatedUserId,
                                   const char* associatedMsgId, unsigned ts, const char* data,
                                   int64_t seq) {
    note(nullptr,
         delText(id, name, fromId, toId, associatedUserId, associatedMsgId, ts, data, seq));
}
void RoomMessageRecorder::onLocalUserEvicted(int reason) {
    note(nullptr, "evicted " + std::to_string(reason));
}
void RoomMessageRecorder::onRecordControl(const char* data) {
    note(nullptr, "record " + argText(data));
}
// The flag is written as 1 or 0: kind 2 with hasPermission true gives "permission 2 1".
void RoomMessageRecorder::onPermissionControl(int kind, bool hasPermission) {
    note(nullptr, "permission " + std::to_string(kind) + " " + std::to_string(hasPermission));
}
// The three audit texts share their first word and differ in the second, so a prefix can pick one
// sort or all three. This one alone has a stream id, between the user and the description.
void RoomMessageRecorder::onAuditAlertFromStream(const char* atTime, const char* channelId,
                                                 const char* uid, const char* streamId,
                                                 const char* desc) {
    note(nullptr, "audit stream " + argText(atTime) + "|" + argText(channelId) + "|" +
                      argText(uid) + "|" + argText(streamId) + "|" + argText(desc));
}
void RoomMessageRecorder::onAuditAlertNoStream(const char* atTime, const char* channelId,
                                               const char* uid, const char* desc) {
    note(nullptr, "audit user " + argText(atTime) + "|" + argText(channelId) + "|" + argText(uid) +
                      "|" + argText(desc));
}
void RoomMessageRecorder::onAuditAlertFromChat(const char* atTime, const char* channelId,
                                               const char* uid, const char* desc) {
    note(nullptr, "audit chat " + argText(atTime) + "|" + argText(channelId) + "|" + argText(uid) +
                      "|" + argText(desc));
}
// Separated by spaces, not bars: destination b, state 3 and code 8 give "relay b 3 8".
void RoomMessageRecorder::onChannelMediaRelayStateChanged(const char* destChannelName, int state,
                                                          int code) {
    note(nullptr, "relay " + argText(destChannelName) + " " + std::to_string(state) + " " +
                      std::to_string(code));
}
void RoomMessageRecorder::onChannelForceClosed(const char* channelId, int reasonCode) {
    note(nullptr, "force closed " + argText(channelId) + " " + std::to_string(reasonCode));
}
void RoomMessageRecorder::onAddPublishStreamUrl(const char* url) {
    note(nullptr, "url added " + argText(url));
}
void RoomMessageRecorder::onRemovePublishStreamUrl(const char* url) {
    note(nullptr, "url removed " + argText(url));
}
// The text is finished before note() is called, so the log keeps nothing that points into
// settings.
void RoomMessageRecorder::onSetLiveTranscoding(const LiveTranscoding* settings) {
    note(nullptr, transcodingText(settings));
}
// The result stands last as a plain number, which keeps the outcomes apart: the move tests expect
// "other room room2 0" for a move that worked, 9 at the end where the server answered with 9, and
// -1 where its answer couldn't be read.
void RoomMessageRecorder::onJoinOtherChannelResult(const char* otherChannelId, int result) {
    note(nullptr, "other room " + argText(otherChannelId) + " " + std::to_string(result));
}

void RoomMessageRecorder::onChatMessage(IOrvoChannel* channel, const char* fromId,
                                        const char* msg, const char* extraData) {
    note(channel, "chat " + argText(fromId) + "|" + argText(msg) + "|" + argText(extraData));
}
void RoomMessageRecorder::onTranslatedChatMessage(IOrvoChannel* channel, const char* fromId,
                                                  const char* msg, const char* extraData) {
    note(channel, "translated " + argText(fromId) + "|" + argText(msg) + "|" + argText(extraData));
}
void RoomMessageRecorder::onPubMsg(IOrvoChannel* channel, const char* id, const char* name,
                                   const char* fromId, const char* toId, const char* data,
                                   const char* associatedUserId, const char* associatedMsgId,
                                   unsigned ts, const char* extraData, bool fromJoinList,
                                   int64_t seq) {
    note(channel, pubText(id, name, fromId, toId, data, associatedUserId, associatedMsgId, ts,
                          extraData, fromJoinList, seq));
}
void RoomMessageRecorder::onDelMsg(IOrvoChannel* channel, const char* id, const char* name,
                                   const char* fromId, const char* toId,
                                   const char* associatedUserId, const char* associatedMsgId,
                                   unsigned ts, const char* data, int64_t seq) {
    note(channel,
         delText(id, name, fromId, toId, associatedUserId, associatedMsgId, ts, data, seq));
}
void RoomMessageRecorder::onLocalUserEvicted(IOrvoChannel* channel, int reason) {
    note(channel, "evicted " + std::to_string(reason));
}
void RoomMessageRecorder::onRecordControl(IOrvoChannel* channel, const char* data) {
    note(channel, "record " + argText(data));
}
// This form has no destination name, so state 3 and code 8 give "relay 3 8"; a text expected from
// the form without a channel doesn't match here.
void RoomMessageRecorder::onChannelMediaRelayStateChanged(IOrvoChannel* channel, int state,
                                                          int code) {
    note(channel, "relay " + std::to_string(state) + " " + std::to_string(code));
}
void RoomMessageRecorder::onAddPublishStreamUrl(IOrvoChannel* channel, const char* url) {
    note(channel, "url added " + argText(url));
}
void RoomMessageRecorder::onRemovePublishStreamUrl(IOrvoChannel* channel, const char* url) {
    note(channel, "url removed " + argText(url));
}
void RoomMessageRecorder::onSetLiveTranscoding(IOrvoChannel* channel,
                                               const LiveTranscoding* settings) {
    note(channel, transcodingText(settings));
}

} // namespace orvo
