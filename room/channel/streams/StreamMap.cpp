/*
 * Keeps a channel's streams in two maps that mirror each other, stream id to owner and connection
 * to its set of stream ids, so that lookups work from either side. setStream, eraseStream and
 * takeStreamIdOf change both maps in one call, and a new mutator must do the same. The set of
 * streams the application heard of holds only ids that are in the owner map. The attribute texts,
 * records and statistics times are keyed by connection alone and outlive the streams: erasing a
 * stream leaves them, and they go by their own erase calls or by clear().
 */
#include "room/channel/streams/StreamMap.h"

#include "common/JsonFields.h"

#include "room/ConnectionId.h"

namespace orvo {

void StreamMap::setStream(const std::string& streamId, StreamOwner owner) {
    const StreamOwner* known = find(streamId);
    // Worked out before eraseStream, which drops both the owner that known points to and the told
    // mark. A stream that moves to another connection starts again as not told.
    const bool told = known && known->connectionId == owner.connectionId && toldPublished(streamId);
    eraseStream(streamId);
    // The index entry is made first because the next line moves owner, and its connectionId with
    // it.
    streamsOfConnection_[owner.connectionId].insert(streamId);
    streams_[streamId] = std::move(owner);
    if (told)
        toldPublished_.insert(streamId);
}

void StreamMap::markToldPublished(const std::string& streamId) {
    // An unknown id is ignored, or the mark would wait in the set for a stream that may be named
    // later.
    if (find(streamId))
        toldPublished_.insert(streamId);
}

const StreamOwner* StreamMap::find(const std::string& streamId) const {
    auto it = streams_.find(streamId);
    return it == streams_.end() ? nullptr : &it->second;
}

std::string StreamMap::connectionOf(const std::string& streamId) const {
    const StreamOwner* owner = find(streamId);
    return owner ? owner->connectionId : std::string();
}

std::vector<StreamOwner> StreamMap::streamsOfUser(const std::string& userId) const {
    std::vector<StreamOwner> owned;
    std::set<std::string> connections;
    for (const auto& [streamId, owner] : streams_)
        if (owner.userId == userId && connections.insert(owner.connectionId).second)
            owned.push_back(owner);
    return owned;
}

std::string StreamMap::streamIdOf(const std::string& connectionId) const {
    auto it = streamsOfConnection_.find(connectionId);
    return it == streamsOfConnection_.end() || it->second.empty() ? std::string()
                                                                  : *it->second.begin();
}

StreamOwner StreamMap::ownerOfConnection(const std::string& connectionId) const {
    if (const StreamOwner* owner = find(streamIdOf(connectionId)))
        return *owner;
    StreamOwner parsed;
    parsed.connectionId = connectionId;
    parseConnectionId(connectionId, parsed.userId, parsed.type, parsed.sourceId);
    return parsed;
}

std::string StreamMap::takeStreamIdOf(const std::string& connectionId) {
    auto it = streamsOfConnection_.find(connectionId);
    if (it == streamsOfConnection_.end())
        return std::string();
    // The set is moved out before its map entry is erased, since the loop below still needs the
    // ids.
    const std::set<std::string> ids = std::move(it->second);
    streamsOfConnection_.erase(it);
    for (const std::string& id : ids) {
        streams_.erase(id);
        toldPublished_.erase(id);
    }
    // Ids "a" and "b" give "b" here, while streamIdOf would have given "a".
    return ids.empty() ? std::string() : *ids.rbegin();
}

void StreamMap::eraseStream(const std::string& streamId) {
    auto it = streams_.find(streamId);
    if (it == streams_.end())
        return;
    auto index = streamsOfConnection_.find(it->second.connectionId);
    if (index != streamsOfConnection_.end()) {
        index->second.erase(streamId);
        // A connection with no stream left leaves the index, so an entry there means at least one
        // stream.
        if (index->second.empty())
            streamsOfConnection_.erase(index);
    }
    streams_.erase(it);
    toldPublished_.erase(streamId);
}

void StreamMap::setAttributeText(const std::string& connectionId, std::string text) {
    attributeTexts_[connectionId] = std::move(text);
}

std::string StreamMap::attributeText(const std::string& connectionId) const {
    auto it = attributeTexts_.find(connectionId);
    return it == attributeTexts_.end() ? std::string() : it->second;
}

void StreamMap::setRecord(const std::string& connectionId, JsonObject record) {
    records_[connectionId] = std::move(record);
}

JsonObject* StreamMap::record(const std::string& connectionId) {
    auto it = records_.find(connectionId);
    return it == records_.end() ? nullptr : &it->second;
}

const JsonObject* StreamMap::record(const std::string& connectionId) const {
    auto it = records_.find(connectionId);
    return it == records_.end() ? nullptr : &it->second;
}

void StreamMap::eraseRecord(const std::string& connectionId) {
    records_.erase(connectionId);
}

std::string StreamMap::publishedSource(const std::string& connectionId,
                                       const std::string& sourceOfId) const {
    if (const JsonObject* body = record(connectionId)) {
        const JsonValue* attributes = memberOf(*body, "attributes");
        if (attributes && attributes->is(kJsonObject)) {
            const JsonObject fields = attributes->asObject();
            const JsonValue* source = memberOf(fields, "sourceid");
            // Only a string counts; any other kind falls through to sourceOfId. An empty string is
            // still returned as the source.
            if (source && source->is(kJsonString))
                return source->asString();
        }
    }
    return sourceOfId;
}

void StreamMap::setSubStatsSentMs(const std::string& connectionId, int64_t ms) {
    subStatsSentMs_[connectionId] = ms;
}

std::optional<int64_t> StreamMap::subStatsSentMs(const std::string& connectionId) const {
    const auto found = subStatsSentMs_.find(connectionId);
    // A missing entry stays distinct from a stored time of 0.
    if (found == subStatsSentMs_.end())
        return std::nullopt;
    return found->second;
}

void StreamMap::eraseSubStats(const std::string& connectionId) {
    subStatsSentMs_.erase(connectionId);
}

void StreamMap::clear() {
    clearStreams();
    attributeTexts_.clear();
    records_.clear();
    subStatsSentMs_.clear();
}

void StreamMap::clearStreams() {
    streams_.clear();
    streamsOfConnection_.clear();
    toldPublished_.clear();
}

} // namespace orvo
