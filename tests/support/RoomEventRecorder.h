#pragma once

#include "include/IOrvoChannelEventHandler.h"
#include "include/IOrvoEngineEventHandler.h"
#include "tests/support/RecordedEvents.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace orvo {

// An application handler of both kinds that writes down the room events it hears as short
// texts ("onChannelConnectionState 2 0", "onError 17 <message>"), with the thread and, for the
// channel form, the channel.
// Thread contract: callbacks on any thread; the readers from any thread.
class RoomEventRecorder : public IOrvoEngineEventHandler, public IOrvoChannelEventHandler {
public:
    using Event = RecordedEvents::Event;

    std::vector<Event> events() const { return events_.all(); }
    std::vector<std::string> texts() const { return events_.texts(); }
    std::vector<std::string> textsStarting(const std::string& prefix) const {
        return events_.textsStarting(prefix);
    }
    // Forgets the events so far.
    void clear() { events_.clear(); }
    size_t count(const std::string& text) const { return events_.count(text); }
    // True once `count` events with this exact text arrived, false at the deadline.
    bool waitFor(const std::string& text, size_t count = 1,
                 std::chrono::milliseconds deadline = std::chrono::seconds(5)) const {
        return events_.waitFor(text, count, deadline);
    }
    // True once `total` events of any kind arrived, false at the deadline.
    bool waitForEvents(size_t total,
                       std::chrono::milliseconds deadline = std::chrono::seconds(5)) const {
        return events_.waitForTotal(total, deadline);
    }

    // The elapsed milliseconds of the last join or rejoin callback (its text leaves them out).
    int lastJoinElapsedMs() const { return lastJoinElapsedMs_.load(); }

    void onChannelConnectionState(int state, int reason) override;
    void onJoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override;
    void onRejoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override;
    void onUserOnline(const char* uid, const char* properties, int fromJoinList,
                      const char* fromChannelName) override;
    void onUserOffline(const char* uid, int reason) override;
    void onClientRoleChanged(int oldRole, int newRole) override;
    void onServerTimestamp(unsigned serverTs) override;
    void onJoinSignalInfo(const char* docAddress, const char* serialId) override;
    void onMsgListEnd() override;
    void onConnectionLost() override;
    void onError(int code, const char* message) override;
    void onLeaveChannel(const RtcStats* stats) override;
    void onTokenPrivilegeWillExpire(const char* token) override;
    void onRequestToken() override;
    void onSetProperty(const char* id, const char* fromId, const char* properties) override;
    // "onNetworkTestQuality <quality>"; "onLastmileProbeReport <state> <uplink quality>
    // <uplink bandwidth> <downlink quality> <downlink bandwidth> <delay>".
    void onNetworkTestQuality(int quality) override;
    void onLastmileProbeReport(const LastmileProbeResult* result) override;
    // "onUserPublished <uid> <media type> <connection id>", likewise onUserUnpublished.
    void onUserPublished(const char* uid, int mediaType, const char* connectionId) override;
    void onUserUnpublished(const char* uid, int mediaType, const char* connectionId) override;
    // "onRemoteVideoStateChanged <uid> <media type> <connection id> <state> <reason> <info>",
    // the others likewise with their arguments in order.
    void onFirstRemoteVideoFrame(const char* uid, int mediaType, const char* streamId, int width,
                                 int height) override;
    void onRemoteVideoStateChanged(const char* uid, int mediaType, const char* connectionId,
                                   int state, int reason, const char* streamInfo) override;
    void onLocalAudioStateChanged(int state, int error) override;
    void onRemoteAudioStateChanged(const char* uid, int state, int reason) override;
    void onFirstRemoteAudioFrame(const char* uid) override;
    void onRemoteVideoSizeChange(const char* uid, int mediaType, const char* connectionId,
                                 int width, int height) override;

    void onChannelConnectionState(IOrvoChannel* channel, int state, int reason) override;
    void onJoinChannelSuccess(IOrvoChannel* channel, const char* uid, int elapsedMs) override;
    void onRejoinChannelSuccess(IOrvoChannel* channel, const char* uid, int elapsedMs) override;
    void onUserOnline(IOrvoChannel* channel, const char* uid, const char* properties,
                      int fromJoinList, const char* fromChannelName) override;
    void onUserOffline(IOrvoChannel* channel, const char* uid, int reason) override;
    void onClientRoleChanged(IOrvoChannel* channel, int oldRole, int newRole) override;
    void onMsgListEnd(IOrvoChannel* channel) override;
    // "onLocalUserEvicted <reason>".
    void onLocalUserEvicted(IOrvoChannel* channel, int reason) override;
    void onConnectionLost(IOrvoChannel* channel) override;
    void onError(IOrvoChannel* channel, int code, const char* message) override;
    void onLeaveChannel(IOrvoChannel* channel, const RtcStats* stats) override;
    void onTokenPrivilegeWillExpire(IOrvoChannel* channel, const char* token) override;
    void onRequestToken(IOrvoChannel* channel) override;
    void onSetProperty(IOrvoChannel* channel, const char* id, const char* fromId,
                       const char* properties) override;
    void onUserPublished(IOrvoChannel* channel, const char* uid, int mediaType,
                         const char* connectionId) override;
    void onUserUnpublished(IOrvoChannel* channel, const char* uid, int mediaType,
                           const char* connectionId) override;
    void onFirstRemoteVideoFrame(IOrvoChannel* channel, const char* uid, int mediaType,
                                 const char* streamId, int width, int height) override;
    void onRemoteVideoStateChanged(IOrvoChannel* channel, const char* uid, int mediaType,
                                   const char* connectionId, int state, int reason,
                                   const char* streamInfo) override;
    void onRemoteAudioStateChanged(IOrvoChannel* channel, const char* uid, int state,
                                   int reason) override;
    void onFirstRemoteAudioFrame(IOrvoChannel* channel, const char* uid) override;
    void onRemoteVideoSizeChange(IOrvoChannel* channel, const char* uid, int mediaType,
                                 const char* connectionId, int width, int height) override;

    // Effects, speakers and library files, both forms: "onAudioEffectFinish <id>",
    // "onActiveSpeaker <uid>", "onSpeakerVolumes <count> <volume> <uid>:<volume>,...",
    // "onAVFileFromLibraryStatus <uid> <source> <type> <connection> <status> <info>",
    // "onAVFileStateChanged <uid> <source> <type> <paused> <position>".
    void onAudioEffectFinish(int soundId) override;
    void onActiveSpeaker(const char* uid) override;
    void onSpeakerVolumes(const SpeakerVolumeInfo* speakers, unsigned count,
                          int totalVolume) override;
    void onAVFileFromLibraryStatus(const char* uid, const char* sourceId, int mediaType,
                                   const char* connectionId, int status,
                                   const char* streamInfo) override;
    void onAVFileStateChanged(const char* uid, const char* sourceId, int mediaType, bool paused,
                              int64_t position) override;
    void onAudioEffectFinish(IOrvoChannel* channel, int soundId) override;
    void onActiveSpeaker(IOrvoChannel* channel, const char* uid) override;
    void onSpeakerVolumes(IOrvoChannel* channel, const SpeakerVolumeInfo* speakers,
                          unsigned count, int totalVolume) override;
    void onAVFileFromLibraryStatus(IOrvoChannel* channel, const char* uid, const char* sourceId,
                                   int mediaType, const char* connectionId, int status,
                                   const char* streamInfo) override;
    void onAVFileStateChanged(IOrvoChannel* channel, const char* uid, const char* sourceId,
                              int mediaType, bool paused, int64_t position) override;

private:
    void record(IOrvoChannel* channel, std::string text) { events_.add(channel, std::move(text)); }
    void recordJoin(IOrvoChannel* channel, const char* kind, const char* channelId,
                    const char* uid, int elapsedMs);

    RecordedEvents events_;
    std::atomic<int> lastJoinElapsedMs_{-1};
};

} // namespace orvo
