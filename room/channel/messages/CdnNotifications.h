#pragma once

#include "common/JsonValue.h"
#include "include/OrvoRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

class IChannelCore;
class PushRemovals;

// What the server tells a CDN live pusher: push addresses added ("onAddPublishStreamUrl", an
// object with "url") and removed ("onRemovePublishStreamUrl", the bare string), and the live
// transcoding settings ("onSetLiveTranscoding", also from the join answer). A channel that did
// not join as a pusher ignores all three.
// Thread: engine thread; the callbacks are made there.
class CdnNotifications {
public:
    CdnNotifications(IChannelCore& core, PushRemovals& removals)
        : core_(core), removals_(removals) {}

    void handleAddLivingUrlEvent(const JsonValue& body);
    // Also settles an awaited removal of the address.
    void handleRemoveLivingUrlEvent(const JsonValue& body);
    // After the push list of a rejoin's (or a move's) answer was told (listed: the answer
    // carried one, urls): an awaited removal of an address no longer listed is heard at once;
    // any other is asked for again, with an answer, so its notice or refusal settles it.
    void settleRemovals(bool listed, const std::vector<std::string>& urls);
    // The answer to a removal (asked: a PushRemovals number). Asked again after a rejoin, a
    // refusal means the server holds no such push any more: heard removed. Asked by the
    // application, a refusal reports onError(1, the server's text) and the push stays.
    void removalAnswered(const std::string& url, const JsonArray& args, uint64_t asked);
    void handleSetLiveTranscoding(const JsonValue& body);

    // The record of a live-transcoding object: absent numbers 0, texts cut to fit their
    // arrays, a "streamCount" outside 1 to 24 (or beyond the list) lowered, unfilled entries
    // left as a fresh record has them.
    static LiveTranscoding transcodingRecord(const JsonValue& body);

private:
    bool ignored() const;
    void reportUrl(bool added, const std::string& url);

    IChannelCore& core_;
    PushRemovals& removals_;
};

} // namespace orvo
