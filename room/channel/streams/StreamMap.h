#pragma once

#include "common/JsonValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvo {

// Who a stream belongs to and what it is: the connection id and its parts, the user taken
// from the server's record (a user id may itself hold ':', so it is never split out again).
struct StreamOwner {
    std::string connectionId;
    std::string userId;
    std::string type;
    std::string sourceId;
};

// A channel's streams: each stream id the server named (own publications it accepted, other
// members' streams it announced) with its owner and whether the application heard it published,
// and per connection the attribute text, the stored record (another member's stream record, or
// the own "publish" body) and the time of its last subscription statistics.
// Thread: engine thread.
class StreamMap {
public:
    // ---- Streams by id. ----
    // A stream id named again for the same connection keeps what the application heard of it.
    void setStream(const std::string& streamId, StreamOwner owner);
    // The application heard the stream published (onUserPublished); forgotten with the stream.
    void markToldPublished(const std::string& streamId);
    bool toldPublished(const std::string& streamId) const {
        return toldPublished_.count(streamId) != 0;
    }
    // Null when the stream is not known.
    const StreamOwner* find(const std::string& streamId) const;
    // Empty when the stream is not known.
    std::string connectionOf(const std::string& streamId) const;
    // The smallest stream id that carries the connection; empty when none does.
    std::string streamIdOf(const std::string& connectionId) const;
    // Forgets every stream of the connection and gives the largest of their ids (empty: none).
    std::string takeStreamIdOf(const std::string& connectionId);
    void eraseStream(const std::string& streamId);
    size_t streamCount() const { return streams_.size(); }
    // Whose connection it is: the owner its stream names when a stream carries it (the server's
    // record knows a user id that holds ':'), else the parts of the connection id.
    StreamOwner ownerOfConnection(const std::string& connectionId) const;
    // The user's streams in stream-id order, one per connection (the first of its ids).
    std::vector<StreamOwner> streamsOfUser(const std::string& userId) const;
    // Every stream, in ascending stream-id order.
    const std::map<std::string, StreamOwner>& byStreamId() const { return streams_; }

    // ---- Per connection. ----
    void setAttributeText(const std::string& connectionId, std::string text);
    // Empty when none was recorded.
    std::string attributeText(const std::string& connectionId) const;
    // Whether a text (possibly empty) was recorded for the connection.
    bool hasAttributeText(const std::string& connectionId) const {
        return attributeTexts_.count(connectionId) != 0;
    }
    void eraseAttributeText(const std::string& connectionId) {
        attributeTexts_.erase(connectionId);
    }
    void setRecord(const std::string& connectionId, JsonObject record);
    // Null when there is none.
    JsonObject* record(const std::string& connectionId);
    const JsonObject* record(const std::string& connectionId) const;
    void eraseRecord(const std::string& connectionId);
    // The source a local stream was published for: its publish body's "sourceid" (one stream
    // may carry a camera under the microphone's connection id), else sourceOfId.
    std::string publishedSource(const std::string& connectionId,
                                const std::string& sourceOfId) const;
    void setSubStatsSentMs(const std::string& connectionId, int64_t ms);
    // Empty for a connection that has no entry (one that is not subscribed).
    std::optional<int64_t> subStatsSentMs(const std::string& connectionId) const;
    void eraseSubStats(const std::string& connectionId);

    // The room is gone: every table empty.
    void clear();
    // Only the stream ids go (the connection tables stay), as when the channel moves rooms.
    void clearStreams();

private:
    std::map<std::string, StreamOwner> streams_;                   // stream id -> owner
    std::map<std::string, std::set<std::string>> streamsOfConnection_;  // the reverse index
    std::set<std::string> toldPublished_;                          // stream ids
    std::map<std::string, std::string> attributeTexts_;            // connection id -> text
    std::map<std::string, JsonObject> records_;                    // connection id -> record
    std::map<std::string, int64_t> subStatsSentMs_;                // connection id -> ms
};

} // namespace orvo
