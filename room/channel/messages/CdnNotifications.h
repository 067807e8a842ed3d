#pragma once

#include "common/JsonValue.h"
#include "include/OrvoRecords.h"

namespace orvo {

class IChannelCore;

// What the server tells a CDN live pusher: push addresses added ("onAddPublishStreamUrl", an
// object with "url") and removed ("onRemovePublishStreamUrl", the bare string), and the live
// transcoding settings ("onSetLiveTranscoding", also from the join answer). A channel that did
// not join as a pusher ignores all three.
// Thread: engine thread; the callbacks are made there.
class CdnNotifications {
public:
    explicit CdnNotifications(IChannelCore& core) : core_(core) {}

    void handleAddLivingUrlEvent(const JsonValue& body);
    void handleRemoveLivingUrlEvent(const JsonValue& body);
    void handleSetLiveTranscoding(const JsonValue& body);

    // The record of a live-transcoding object: absent numbers 0, texts cut to fit their
    // arrays, a "streamCount" outside 1 to 24 (or beyond the list) lowered, unfilled entries
    // left as a fresh record has them.
    static LiveTranscoding transcodingRecord(const JsonValue& body);

private:
    bool ignored() const;
    void reportUrl(bool added, const std::string& url);

    IChannelCore& core_;
};

} // namespace orvo
