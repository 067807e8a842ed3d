#include "tests/room/RoomMessageRecorder.h"

#include <chrono>

namespace orvo {
namespace {

std::string text(const char* value) {
    return value ? value : "(null)";
}

std::string pubText(const char* id, const char* name, const char* fromId, const char* toId,
                    const char* data, const char* associatedUserId, const char* associatedMsgId,
                    unsigned ts, const char* extraData, bool fromJoinList, int64_t seq) {
    return "pub " + text(id) + "|" + text(name) + "|" + text(fromId) + "|" + text(toId) + "|" +
           text(data) + "|" + text(associatedUserId) + "|" + text(associatedMsgId) + "|" +
           std::to_string(ts) + "|" + text(extraData) + "|" + std::to_string(fromJoinList) +
           "|" + std::to_string(seq);
}

std::string delText(const char* id, const char* name, const char* fromId, const char* toId,
                    const char* associatedUserId, const char* associatedMsgId, unsigned ts,
                    const char* data, int64_t seq) {
    return "del " + text(id) + "|" + text(name) + "|" + text(fromId) + "|" + text(toId) + "|" +
           text(associatedUserId) + "|" + text(associatedMsgId) + "|" + std::to_string(ts) + "|" +
           text(data) + "|" + std::to_string(seq);
}

std::string transcodingText(const LiveTranscoding* settings) {
    std::string result = "transcoding width " + std::to_string(settings->width) + " count " +
                         std::to_string(settings->streamCount) + " kinds";
    // One entry past the used ones shows what an unfilled entry holds.
    for (int i = 0; i <= settings->streamCount && i < LiveTranscoding::kMaxStreams; ++i)
        result += " " + std::to_string(settings->transcodingStreams[i].type);
    return result;
}

} // namespace

void RoomMessageRecorder::note(IOrvoChannel* channel, std::string eventText) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(Event{std::move(eventText), std::this_thread::get_id(), channel});
    changed_.notify_all();
}

std::vector<RoomEventRecorder::Event> RoomMessageRecorder::messageEvents() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<std::string> RoomMessageRecorder::messageTexts() const {
    std::vector<std::string> result;
    for (const Event& event : messageEvents())
        result.push_back(event.text);
    return result;
}

bool RoomMessageRecorder::waitForMessage(const std::string& eventText) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] {
        for (const Event& event : events_)
            if (event.text == eventText)
                return true;
        return false;
    });
}

std::string RoomMessageRecorder::waitForMessageStarting(const std::string& prefix) const {
    std::unique_lock<std::mutex> lock(mutex_);
    std::string found;
    changed_.wait_for(lock, std::chrono::seconds(5), [&] {
        for (const Event& event : events_)
            if (event.text.compare(0, prefix.size(), prefix) == 0) {
                found = event.text;
                return true;
            }
        return false;
    });
    return found;
}

void RoomMessageRecorder::onChatMessage(const char* fromId, const char* msg,
                                        const char* extraData) {
    note(nullptr, "chat " + text(fromId) + "|" + text(msg) + "|" + text(extraData));
}
void RoomMessageRecorder::onTranslatedChatMessage(const char* fromId, const char* msg,
                                                  const char* extraData) {
    note(nullptr, "translated " + text(fromId) + "|" + text(msg) + "|" + text(extraData));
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
    note(nullptr, "record " + text(data));
}
void RoomMessageRecorder::onPermissionControl(int kind, bool hasPermission) {
    note(nullptr, "permission " + std::to_string(kind) + " " + std::to_string(hasPermission));
}
void RoomMessageRecorder::onAuditAlertFromStream(const char* atTime, const char* channelId,
                                                 const char* uid, const char* streamId,
                                                 const char* desc) {
    note(nullptr, "audit stream " + text(atTime) + "|" + text(channelId) + "|" + text(uid) + "|" +
                      text(streamId) + "|" + text(desc));
}
void RoomMessageRecorder::onAuditAlertNoStream(const char* atTime, const char* channelId,
                                               const char* uid, const char* desc) {
    note(nullptr, "audit user " + text(atTime) + "|" + text(channelId) + "|" + text(uid) + "|" +
                      text(desc));
}
void RoomMessageRecorder::onAuditAlertFromChat(const char* atTime, const char* channelId,
                                               const char* uid, const char* desc) {
    note(nullptr, "audit chat " + text(atTime) + "|" + text(channelId) + "|" + text(uid) + "|" +
                      text(desc));
}
void RoomMessageRecorder::onChannelMediaRelayStateChanged(const char* destChannelName, int state,
                                                          int code) {
    note(nullptr, "relay " + text(destChannelName) + " " + std::to_string(state) + " " +
                      std::to_string(code));
}
void RoomMessageRecorder::onChannelForceClosed(const char* channelId, int reasonCode) {
    note(nullptr, "force closed " + text(channelId) + " " + std::to_string(reasonCode));
}
void RoomMessageRecorder::onAddPublishStreamUrl(const char* url) {
    note(nullptr, "url added " + text(url));
}
void RoomMessageRecorder::onRemovePublishStreamUrl(const char* url) {
    note(nullptr, "url removed " + text(url));
}
void RoomMessageRecorder::onSetLiveTranscoding(const LiveTranscoding* settings) {
    note(nullptr, transcodingText(settings));
}
void RoomMessageRecorder::onJoinOtherChannelResult(const char* otherChannelId, int result) {
    note(nullptr, "other room " + text(otherChannelId) + " " + std::to_string(result));
}

void RoomMessageRecorder::onChatMessage(IOrvoChannel* channel, const char* fromId,
                                        const char* msg, const char* extraData) {
    note(channel, "chat " + text(fromId) + "|" + text(msg) + "|" + text(extraData));
}
void RoomMessageRecorder::onTranslatedChatMessage(IOrvoChannel* channel, const char* fromId,
                                                  const char* msg, const char* extraData) {
    note(channel, "translated " + text(fromId) + "|" + text(msg) + "|" + text(extraData));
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
    note(channel, "record " + text(data));
}
void RoomMessageRecorder::onChannelMediaRelayStateChanged(IOrvoChannel* channel, int state,
                                                          int code) {
    note(channel, "relay " + std::to_string(state) + " " + std::to_string(code));
}
void RoomMessageRecorder::onAddPublishStreamUrl(IOrvoChannel* channel, const char* url) {
    note(channel, "url added " + text(url));
}
void RoomMessageRecorder::onRemovePublishStreamUrl(IOrvoChannel* channel, const char* url) {
    note(channel, "url removed " + text(url));
}
void RoomMessageRecorder::onSetLiveTranscoding(IOrvoChannel* channel,
                                               const LiveTranscoding* settings) {
    note(channel, transcodingText(settings));
}

} // namespace orvo
