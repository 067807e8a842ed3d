/*
 * Serves tests as a room event handler that keeps a second log beside the one in its base class.
 * Each callback overridden here goes through note() into messages_, and the readers take texts or
 * events out of that log or wait for one to come. The two logs are separate, so the texts don't
 * tell whether a message came before or after a room event.
 */
#pragma once

#include "tests/support/RecordedEvents.h"
#include "tests/support/RoomEventRecorder.h"

#include <chrono>
#include <string>
#include <vector>

namespace orvo {

// The room recorder that also writes down the room-message callbacks as short texts
// ("chat u2|hi|null", "relay b 3 8"), with the thread and, for the channel form, the channel;
// the other callbacks stay with RoomEventRecorder.
// Thread contract: callbacks on any thread; the readers from any thread.
class RoomMessageRecorder : public RoomEventRecorder {
public:
    std::vector<Event> messageEvents() const { return messages_.all(); }
    // Holds the texts since the recorder was made, as the inherited clear() doesn't empty this
    // log. After a move into room2 and a clear(), the move tests still expect "other room room2 0"
    // as the first entry; a test that wants only new messages compares with the count from before.
    std::vector<std::string> messageTexts() const { return messages_.texts(); }
    // Takes the whole text, not a prefix, and blocks for up to five seconds. Don't call it on the
    // thread that has to deliver the callback, as that callback couldn't run until the wait ended.
    bool waitForMessage(const std::string& text) const {
        return messages_.waitFor(text, 1, std::chrono::seconds(5));
    }
    // The first message text that starts with prefix, waiting for it; empty at the deadline.
    std::string waitForMessageStarting(const std::string& prefix) const {
        // An empty result can only mean that the deadline passed, since each recorded text begins
        // with a fixed word such as chat or relay.
        return messages_.waitForStarting(prefix, std::chrono::seconds(5));
    }

    void onChatMessage(const char* fromId, const char* msg, const char* extraData) override;
    void onTranslatedChatMessage(const char* fromId, const char* msg,
                                 const char* extraData) override;
    void onPubMsg(const char* id, const char* name, const char* fromId, const char* toId,
                  const char* data, const char* associatedUserId, const char* associatedMsgId,
                  unsigned ts, const char* extraData, bool fromJoinList, int64_t seq) override;
    void onDelMsg(const char* id, const char* name, const char* fromId, const char* toId,
                  const char* associatedUserId, const char* associatedMsgId, unsigned ts,
                  const char* data, int64_t seq) override;
    void onLocalUserEvicted(int reason) override;
    void onRecordControl(const char* data) override;
    void onPermissionControl(int kind, bool hasPermission) override;
    void onAuditAlertFromStream(const char* atTime, const char* channelId, const char* uid,
                                const char* streamId, const char* desc) override;
    void onAuditAlertNoStream(const char* atTime, const char* channelId, const char* uid,
                              const char* desc) override;
    void onAuditAlertFromChat(const char* atTime, const char* channelId, const char* uid,
                              const char* desc) override;
    void onChannelMediaRelayStateChanged(const char* destChannelName, int state,
                                         int code) override;
    void onChannelForceClosed(const char* channelId, int reasonCode) override;
    void onAddPublishStreamUrl(const char* url) override;
    void onRemovePublishStreamUrl(const char* url) override;
    void onSetLiveTranscoding(const LiveTranscoding* settings) override;
    void onJoinOtherChannelResult(const char* otherChannelId, int result) override;

    // The overloads that name their channel. Permission, audit, force-closed and other-room
    // results are recorded only in the form without one.
    void onChatMessage(IOrvoChannel* channel, const char* fromId, const char* msg,
                       const char* extraData) override;
    void onTranslatedChatMessage(IOrvoChannel* channel, const char* fromId, const char* msg,
                                 const char* extraData) override;
    void onPubMsg(IOrvoChannel* channel, const char* id, const char* name, const char* fromId,
                  const char* toId, const char* data, const char* associatedUserId,
                  const char* associatedMsgId, unsigned ts, const char* extraData,
                  bool fromJoinList, int64_t seq) override;
    void onDelMsg(IOrvoChannel* channel, const char* id, const char* name, const char* fromId,
                  const char* toId, const char* associatedUserId, const char* associatedMsgId,
                  unsigned ts, const char* data, int64_t seq) override;
    void onLocalUserEvicted(IOrvoChannel* channel, int reason) override;
    void onRecordControl(IOrvoChannel* channel, const char* data) override;
    void onChannelMediaRelayStateChanged(IOrvoChannel* channel, int state, int code) override;
    void onAddPublishStreamUrl(IOrvoChannel* channel, const char* url) override;
    void onRemovePublishStreamUrl(IOrvoChannel* channel, const char* url) override;
    void onSetLiveTranscoding(IOrvoChannel* channel, const LiveTranscoding* settings) override;

private:
    // The one way into the log for both forms. It runs on the callback's own thread, and the
    // channel pointer is passed on without being dereferenced or owned here.
    void note(IOrvoChannel* channel, std::string text) { messages_.add(channel, std::move(text)); }

    // The class adds no lock of its own, so the any-thread contract above rests on this object for
    // the messages.
    RecordedEvents messages_;
};

} // namespace orvo
