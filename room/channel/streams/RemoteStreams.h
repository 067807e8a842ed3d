#pragma once

#include "common/JsonValue.h"

#include <optional>
#include <string>

namespace orvo {

class IChannelCore;
class StreamMap;
class Subscriptions;

// The room's streams as the server announces them ("onAddStream", also for each stream of a
// join acknowledgement), withdraws them ("onRemoveStream") and changes their attributes
// ("onUpdateAttributeStream"): recorded, subscribed at once unless all remote media is held
// back, told to the application as published and unpublished, and turned into remote state
// events; plus the readers of the stored mute attributes.
// Thread: engine thread.
class RemoteStreams {
public:
    // The state numbers these events make (the application receives them unchanged).
    static constexpr int kRemoteStateStopped = 0;
    static constexpr int kRemoteStateRunning = 1;
    static constexpr int kReasonRemoteMuted = 5;
    static constexpr int kReasonRemoteUnmuted = 6;
    static constexpr int kReasonRemoteWithdrawn = 11;
    // AV-file status numbers of a library file (3: its publication was refused).
    static constexpr int kFileStatusPublishFailed = 3;
    static constexpr int kFileStatusWithdrawn = 4;
    static constexpr int kFileStatusPaused = 9;
    static constexpr int kFileStatusResumed = 10;

    RemoteStreams(IChannelCore& core, StreamMap& streams, Subscriptions& subscriptions)
        : core_(core), streams_(streams), subscriptions_(subscriptions) {}

    // A record without "id" or "extensionId", or whose connection id is not its user's, is
    // dropped with a warning.
    void handleAddStreamEvent(const JsonValue& record);
    void handleRemoveStreamEvent(const JsonValue& body);
    void handleUpdateStreamMsg(const JsonValue& body);

    // The stored "mute_video" (video) or "mute_audio" attribute; false when there is none.
    bool getStreamMuteAttributes(const std::string& connectionId, bool video) const;
    bool getStreamFileMute(const std::string& connectionId) const;
    // Whether the attributes hold the key at all.
    bool getStreamMuteFlags(const std::string& connectionId, bool video) const;
    // Records "mute_video" (video) or "mute_audio" in the connection's attributes when it has
    // them and the flag changes (an absent key counts as false).
    void setStreamMuteAttribute(bool mute, const std::string& connectionId, bool video);

    // The log line and onUserPublished (or onUserUnpublished) by the routing rule; the tables
    // are not touched.
    void notifyStream(bool published, const std::string& uid, const std::string& type,
                      const std::string& connectionId);

private:
    // Stores the flag in the connection's record when it has "attributes".
    void storeAttribute(const std::string& connectionId, const char* key, bool value);
    // The flag of the connection's attributes; none when the record, its "attributes" or the
    // key is missing.
    std::optional<bool> attribute(const std::string& connectionId, const char* key) const;

    IChannelCore& core_;
    StreamMap& streams_;
    Subscriptions& subscriptions_;
};

} // namespace orvo
