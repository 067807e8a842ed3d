/*
 * Turns room callbacks into one-line texts and stores them in events_ through record(). The engine
 * form of a callback passes a null channel and the channel form passes its channel, while helpers
 * shared by both forms keep the wording identical. Tests compare these texts exactly, so field
 * order, separators and even trailing spaces are part of what they rely on. Join and rejoin
 * callbacks take a longer path through recordJoin(), which also keeps the elapsed time in an
 * atomic beside the event list.
 */
#include "tests/support/RoomEventRecorder.h"

#include "include/IOrvoChannel.h"

#include <algorithm>
#include <initializer_list>

namespace orvo {
namespace {

// Serves both overloads of onChannelConnectionState, so a reader that matches on text alone cannot
// tell the engine form from the channel form; the channel stored with the event does that.
std::string stateText(int state, int reason) {
    return "onChannelConnectionState " + std::to_string(state) + " " + std::to_string(reason);
}

// The message comes last because it is free text: spaces inside it cannot be mistaken for the
// start of another field.
std::string errorText(int code, const char* message) {
    return "onError " + std::to_string(code) + " " + argText(message);
}

// Bars separate the fields here instead of spaces, so a property text that contains spaces still
// leaves the three parts easy to tell apart. An id u1, a sender u2 and properties {} give
// "onSetProperty u1|u2|{}".
std::string propertyText(const char* id, const char* fromId, const char* properties) {
    return "onSetProperty " + argText(id) + "|" + argText(fromId) + "|" + argText(properties);
}

// Uses bars for the same reason as propertyText, as the properties sit in the middle of the line.
// User u1 with properties {}, fromJoinList 1 and channel room gives "onUserOnline u1|{}|1|room".
std::string userOnlineText(const char* uid, const char* properties, int fromJoinList,
                           const char* fromChannelName) {
    return "onUserOnline " + argText(uid) + "|" + argText(properties) + "|" +
           std::to_string(fromJoinList) + "|" + argText(fromChannelName);
}

// The old role comes first, so a change from 1 to 2 reads "onClientRoleChanged 1 2" and the way
// back reads "onClientRoleChanged 2 1".
std::string roleText(int oldRole, int newRole) {
    return "onClientRoleChanged " + std::to_string(oldRole) + " " + std::to_string(newRole);
}

// The callback name is a parameter because published and unpublished events carry the same fields.
// It is made a std::string first, since two C strings cannot be joined with +.
std::string streamText(const char* kind, const char* uid, int mediaType, const char* connectionId) {
    return std::string(kind) + " " + argText(uid) + " " + std::to_string(mediaType) + " " +
           argText(connectionId);
}

// Puts a space before each value and none after the last: {640, 360} becomes " 640 360", and an
// empty list becomes an empty string. Callers therefore add no space before the result, but must
// add one before a text that follows it.
std::string numbers(std::initializer_list<int> values) {
    std::string joined;
    for (int value : values)
        joined += " " + std::to_string(value);
    return joined;
}

// For user u1, media type 1, stream s1 and a size of 640 by 360 the text is
// "onFirstRemoteVideoFrame u1 1 s1 640 360". The explicit space goes only before the stream id, as
// numbers() brings its own.
std::string firstVideoFrameText(const char* uid, int mediaType, const char* streamId, int width,
                                int height) {
    return "onFirstRemoteVideoFrame " + argText(uid) + numbers({mediaType}) + " " +
           argText(streamId) + numbers({width, height});
}

// The stream info stands at the end, where its length and any spaces in it do not disturb the
// fixed fields. User u1, type 1, connection c1, state 2, reason 0 and info x give
// "onRemoteVideoStateChanged u1 1 c1 2 0 x".
std::string remoteVideoStateText(const char* uid, int mediaType, const char* connectionId,
                                 int state, int reason, const char* streamInfo) {
    return "onRemoteVideoStateChanged " + argText(uid) + numbers({mediaType}) + " " +
           argText(connectionId) + numbers({state, reason}) + " " + argText(streamInfo);
}

// Carries no media type or connection id, unlike the video counterpart, because the callback does
// not receive them.
std::string remoteAudioStateText(const char* uid, int state, int reason) {
    return "onRemoteAudioStateChanged " + argText(uid) + numbers({state, reason});
}

// Has the same layout as firstVideoFrameText, but with the connection id in the place of the
// stream id. Width comes before height.
std::string videoSizeText(const char* uid, int mediaType, const char* connectionId, int width,
                          int height) {
    return "onRemoteVideoSizeChange " + argText(uid) + numbers({mediaType}) + " " +
           argText(connectionId) + numbers({width, height});
}

// Two speakers, a at 10 and b at 20, with a total of 30 give "onSpeakerVolumes 2 30 a:10,b:20".
// The total is the value passed in, not a sum made here. With a count of 0 the array is not read,
// so it may be null, and the text ends in a space after the total.
std::string speakersText(const SpeakerVolumeInfo* speakers, unsigned count, int totalVolume) {
    std::string listed;
    // The comma is written before every entry but the first, so the list has no trailing comma.
    // The array must hold at least count entries.
    for (unsigned i = 0; i < count; ++i)
        listed += (i ? "," : "") + std::string(speakers[i].uid) + ":" +
                  std::to_string(speakers[i].volume);
    return "onSpeakerVolumes " + std::to_string(count) + " " + std::to_string(totalVolume) + " " +
           listed;
}

// Here the free-form stream info is again the last field, after the status, so the earlier fields
// keep their positions whatever it contains.
std::string fileStatusText(const char* uid, const char* sourceId, int mediaType,
                           const char* connectionId, int status, const char* streamInfo) {
    return "onAVFileFromLibraryStatus " + argText(uid) + " " + argText(sourceId) + " " +
           std::to_string(mediaType) + " " + argText(connectionId) + " " + std::to_string(status) +
           " " + argText(streamInfo);
}

// The paused flag is written as 1 or 0, and the position keeps its full 64-bit range. User u1,
// source f1, type 2, paused at 1500 gives "onAVFileStateChanged u1 f1 2 1 1500".
std::string fileStateText(const char* uid, const char* sourceId, int mediaType, bool paused,
                          int64_t position) {
    return "onAVFileStateChanged " + argText(uid) + " " + argText(sourceId) + " " +
           std::to_string(mediaType) + " " + std::to_string(paused ? 1 : 0) + " " +
           std::to_string(position);
}

} // namespace

// Common end of the four join and rejoin callbacks. The elapsed time differs from run to run, so
// it is kept out of the text, which could otherwise not be matched exactly.
void RoomEventRecorder::recordJoin(IOrvoChannel* channel, const char* kind, const char* channelId,
                                   const char* uid, int elapsedMs) {
    // Stored before the event is added, so a test that waits for the text and then reads
    // lastJoinElapsedMs() does not find the value from before this join. Swapping the two lines
    // would open that gap. Only the latest value is kept; a later join overwrites it.
    lastJoinElapsedMs_.store(elapsedMs);
    record(channel, std::string(kind) + " " + argText(channelId) + " " + argText(uid));
}

// The engine form is handed the channel id as an argument, whereas the channel form has to ask the
// channel for it; both end in the same text.
void RoomEventRecorder::onJoinChannelSuccess(const char* channelId, const char* uid,
                                             int elapsedMs) {
    recordJoin(nullptr, "onJoinChannelSuccess", channelId, uid, elapsedMs);
}
void RoomEventRecorder::onRejoinChannelSuccess(const char* channelId, const char* uid,
                                               int elapsedMs) {
    recordJoin(nullptr, "onRejoinChannelSuccess", channelId, uid, elapsedMs);
}
void RoomEventRecorder::onUserOnline(const char* uid, const char* properties, int fromJoinList,
                                     const char* fromChannelName) {
    record(nullptr, userOnlineText(uid, properties, fromJoinList, fromChannelName));
}
void RoomEventRecorder::onUserPublished(const char* uid, int mediaType, const char* connectionId) {
    record(nullptr, streamText("onUserPublished", uid, mediaType, connectionId));
}
void RoomEventRecorder::onUserUnpublished(const char* uid, int mediaType,
                                          const char* connectionId) {
    record(nullptr, streamText("onUserUnpublished", uid, mediaType, connectionId));
}
void RoomEventRecorder::onFirstRemoteVideoFrame(const char* uid, int mediaType,
                                                const char* streamId, int width, int height) {
    record(nullptr, firstVideoFrameText(uid, mediaType, streamId, width, height));
}
void RoomEventRecorder::onRemoteVideoStateChanged(const char* uid, int mediaType,
                                                  const char* connectionId, int state, int reason,
                                                  const char* streamInfo) {
    record(nullptr,
           remoteVideoStateText(uid, mediaType, connectionId, state, reason, streamInfo));
}
// Has no channel counterpart in this class, so its text is built in place rather than in a shared
// helper.
void RoomEventRecorder::onLocalAudioStateChanged(int state, int error) {
    record(nullptr, "onLocalAudioStateChanged " + std::to_string(state) + " " +
                        std::to_string(error));
}
void RoomEventRecorder::onRemoteAudioStateChanged(const char* uid, int state, int reason) {
    record(nullptr, remoteAudioStateText(uid, state, reason));
}
void RoomEventRecorder::onFirstRemoteAudioFrame(const char* uid) {
    record(nullptr, "onFirstRemoteAudioFrame " + argText(uid));
}
void RoomEventRecorder::onRemoteVideoSizeChange(const char* uid, int mediaType,
                                                const char* connectionId, int width,
                                                int height) {
    record(nullptr, videoSizeText(uid, mediaType, connectionId, width, height));
}
void RoomEventRecorder::onUserOffline(const char* uid, int reason) {
    record(nullptr, "onUserOffline " + argText(uid) + " " + std::to_string(reason));
}
void RoomEventRecorder::onClientRoleChanged(int oldRole, int newRole) {
    record(nullptr, roleText(oldRole, newRole));
}
// The unsigned value is formatted as unsigned, so timestamps above the int range do not turn
// negative.
void RoomEventRecorder::onServerTimestamp(unsigned serverTs) {
    record(nullptr, "onServerTimestamp " + std::to_string(serverTs));
}
// Engine form only; a bar parts the address from the serial id.
void RoomEventRecorder::onJoinSignalInfo(const char* docAddress, const char* serialId) {
    record(nullptr, "onJoinSignalInfo " + argText(docAddress) + "|" + argText(serialId));
}
void RoomEventRecorder::onMsgListEnd() {
    record(nullptr, "onMsgListEnd");
}

void RoomEventRecorder::onChannelConnectionState(int state, int reason) {
    record(nullptr, stateText(state, reason));
}
void RoomEventRecorder::onConnectionLost() {
    record(nullptr, "onConnectionLost");
}
void RoomEventRecorder::onError(int code, const char* message) {
    record(nullptr, errorText(code, message));
}
// The statistics are neither read nor recorded, so a null pointer is fine here and a test can only
// see that the callback came.
void RoomEventRecorder::onLeaveChannel(const RtcStats* /*stats*/) {
    record(nullptr, "onLeaveChannel");
}
void RoomEventRecorder::onTokenPrivilegeWillExpire(const char* token) {
    record(nullptr, "onTokenPrivilegeWillExpire " + argText(token));
}
void RoomEventRecorder::onRequestToken() {
    record(nullptr, "onRequestToken");
}
void RoomEventRecorder::onSetProperty(const char* id, const char* fromId, const char* properties) {
    record(nullptr, propertyText(id, fromId, properties));
}

void RoomEventRecorder::onNetworkTestQuality(int quality) {
    record(nullptr, "onNetworkTestQuality " + std::to_string(quality));
}

void RoomEventRecorder::onLastmileProbeReport(const LastmileProbeResult* result) {
    // A missing report is still recorded, with its own text, so a test can wait for it and tell it
    // from a real one. The return keeps the code below from reading fields through the null
    // pointer.
    if (!result) {
        record(nullptr, "onLastmileProbeReport (null)");
        return;
    }
    record(nullptr, "onLastmileProbeReport " + std::to_string(result->state) + " " +
                        std::to_string(result->uplinkQuality) + " " +
                        std::to_string(result->uplinkBandwidth) + " " +
                        std::to_string(result->downlinkQuality) + " " +
                        std::to_string(result->downlinkBandwidth) + " " +
                        std::to_string(result->delay));
}

// The channel must not be null, because its id is read here. The other channel callbacks only pass
// the pointer on to record().
void RoomEventRecorder::onJoinChannelSuccess(IOrvoChannel* channel, const char* uid,
                                             int elapsedMs) {
    // The id is fetched during the callback and becomes part of the text, so the event can be read
    // later without asking the channel again.
    recordJoin(channel, "onJoinChannelSuccess", channel->channelId(), uid, elapsedMs);
}
void RoomEventRecorder::onRejoinChannelSuccess(IOrvoChannel* channel, const char* uid,
                                               int elapsedMs) {
    recordJoin(channel, "onRejoinChannelSuccess", channel->channelId(), uid, elapsedMs);
}
// From here on the channel forms mirror the engine forms above: same helper, same text, but the
// channel is recorded with the event. A change to a text built in place has to be made in both
// forms to keep them equal.
void RoomEventRecorder::onUserOnline(IOrvoChannel* channel, const char* uid,
                                     const char* properties, int fromJoinList,
                                     const char* fromChannelName) {
    record(channel, userOnlineText(uid, properties, fromJoinList, fromChannelName));
}
void RoomEventRecorder::onUserPublished(IOrvoChannel* channel, const char* uid, int mediaType,
                                        const char* connectionId) {
    record(channel, streamText("onUserPublished", uid, mediaType, connectionId));
}
void RoomEventRecorder::onUserUnpublished(IOrvoChannel* channel, const char* uid, int mediaType,
                                          const char* connectionId) {
    record(channel, streamText("onUserUnpublished", uid, mediaType, connectionId));
}
void RoomEventRecorder::onFirstRemoteVideoFrame(IOrvoChannel* channel, const char* uid,
                                                int mediaType, const char* streamId, int width,
                                                int height) {
    record(channel, firstVideoFrameText(uid, mediaType, streamId, width, height));
}
void RoomEventRecorder::onRemoteVideoStateChanged(IOrvoChannel* channel, const char* uid,
                                                  int mediaType, const char* connectionId,
                                                  int state, int reason,
                                                  const char* streamInfo) {
    record(channel,
           remoteVideoStateText(uid, mediaType, connectionId, state, reason, streamInfo));
}
void RoomEventRecorder::onRemoteAudioStateChanged(IOrvoChannel* channel, const char* uid,
                                                  int state, int reason) {
    record(channel, remoteAudioStateText(uid, state, reason));
}
void RoomEventRecorder::onFirstRemoteAudioFrame(IOrvoChannel* channel, const char* uid) {
    record(channel, "onFirstRemoteAudioFrame " + argText(uid));
}
void RoomEventRecorder::onRemoteVideoSizeChange(IOrvoChannel* channel, const char* uid,
                                                int mediaType, const char* connectionId,
                                                int width, int height) {
    record(channel, videoSizeText(uid, mediaType, connectionId, width, height));
}
void RoomEventRecorder::onUserOffline(IOrvoChannel* channel, const char* uid, int reason) {
    record(channel, "onUserOffline " + argText(uid) + " " + std::to_string(reason));
}
void RoomEventRecorder::onClientRoleChanged(IOrvoChannel* channel, int oldRole, int newRole) {
    record(channel, roleText(oldRole, newRole));
}
void RoomEventRecorder::onMsgListEnd(IOrvoChannel* channel) {
    record(channel, "onMsgListEnd");
}
// Exists only in the channel form, so this text never appears with a null channel.
void RoomEventRecorder::onLocalUserEvicted(IOrvoChannel* channel, int reason) {
    record(channel, "onLocalUserEvicted " + std::to_string(reason));
}

void RoomEventRecorder::onChannelConnectionState(IOrvoChannel* channel, int state, int reason) {
    record(channel, stateText(state, reason));
}
void RoomEventRecorder::onConnectionLost(IOrvoChannel* channel) {
    record(channel, "onConnectionLost");
}
void RoomEventRecorder::onError(IOrvoChannel* channel, int code, const char* message) {
    record(channel, errorText(code, message));
}
// Ignores the statistics just as the engine form does, so both leave the bare callback name.
void RoomEventRecorder::onLeaveChannel(IOrvoChannel* channel, const RtcStats* /*stats*/) {
    record(channel, "onLeaveChannel");
}
void RoomEventRecorder::onTokenPrivilegeWillExpire(IOrvoChannel* channel, const char* token) {
    record(channel, "onTokenPrivilegeWillExpire " + argText(token));
}
void RoomEventRecorder::onRequestToken(IOrvoChannel* channel) {
    record(channel, "onRequestToken");
}
void RoomEventRecorder::onSetProperty(IOrvoChannel* channel, const char* id, const char* fromId,
                                      const char* properties) {
    record(channel, propertyText(id, fromId, properties));
}

// The sound id is the only field, so each finished effect adds one line, and repeated plays of the
// same id add equal lines that a test tells apart by count.
void RoomEventRecorder::onAudioEffectFinish(int soundId) {
    record(nullptr, "onAudioEffectFinish " + std::to_string(soundId));
}
void RoomEventRecorder::onActiveSpeaker(const char* uid) {
    record(nullptr, "onActiveSpeaker " + argText(uid));
}
// The array is read in full before this returns, so the recorder keeps no pointer into the
// caller's speaker data.
void RoomEventRecorder::onSpeakerVolumes(const SpeakerVolumeInfo* speakers, unsigned count,
                                         int totalVolume) {
    record(nullptr, speakersText(speakers, count, totalVolume));
}
void RoomEventRecorder::onAVFileFromLibraryStatus(const char* uid, const char* sourceId,
                                                  int mediaType, const char* connectionId,
                                                  int status, const char* streamInfo) {
    record(nullptr, fileStatusText(uid, sourceId, mediaType, connectionId, status, streamInfo));
}
void RoomEventRecorder::onAVFileStateChanged(const char* uid, const char* sourceId, int mediaType,
                                             bool paused, int64_t position) {
    record(nullptr, fileStateText(uid, sourceId, mediaType, paused, position));
}
void RoomEventRecorder::onAudioEffectFinish(IOrvoChannel* channel, int soundId) {
    record(channel, "onAudioEffectFinish " + std::to_string(soundId));
}
void RoomEventRecorder::onActiveSpeaker(IOrvoChannel* channel, const char* uid) {
    record(channel, "onActiveSpeaker " + argText(uid));
}
void RoomEventRecorder::onSpeakerVolumes(IOrvoChannel* channel, const SpeakerVolumeInfo* speakers,
                                         unsigned count, int totalVolume) {
    record(channel, speakersText(speakers, count, totalVolume));
}
void RoomEventRecorder::onAVFileFromLibraryStatus(IOrvoChannel* channel, const char* uid,
                                                  const char* sourceId, int mediaType,
                                                  const char* connectionId, int status,
                                                  const char* streamInfo) {
    record(channel, fileStatusText(uid, sourceId, mediaType, connectionId, status, streamInfo));
}
// The channel goes only into the event, not into the text, so files playing in two channels with
// equal arguments give equal texts.
void RoomEventRecorder::onAVFileStateChanged(IOrvoChannel* channel, const char* uid,
                                             const char* sourceId, int mediaType, bool paused,
                                             int64_t position) {
    record(channel, fileStateText(uid, sourceId, mediaType, paused, position));
}

} // namespace orvo
