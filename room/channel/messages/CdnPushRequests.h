#pragma once

#include "common/JsonValue.h"
#include "include/OrvoRecords.h"

namespace orvo {

class IChannelCore;
class PushRemovals;

// The requests of a CDN live pusher: push addresses added and removed, and the live
// transcoding settings, from the application's record or its own JSON text. The server answers
// later with notifications (CdnNotifications). A removal is awaited (PushRemovals) until the
// server tells it, since a line lost meanwhile may lose it.
// Results: 113 (with onError(113, "")) when not joined (a leave's pause counts, and so does a
// leave begun before the request was handed over); -1 for a null or empty url or a null record;
// 2 (with onError(2, "")) for a JSON text that does not parse; else 0, handed over ahead of any
// "leaveRoom". A removal is answered: the server's refusal of it (the room the user is in has no
// such push, say one of the room it moved away from) reports onError(1, the server's text).
// Thread: calling thread; reads only the join step, the leave's pause, the ids and the media
// engine's default video source id, and hands the request over under the channel's send gate
// (IChannelCore::handOverInRoom).
class CdnPushRequests {
public:
    CdnPushRequests(IChannelCore& core, PushRemovals& removals)
        : core_(core), removals_(removals) {}

    int addPublishStreamUrl(const char* url);
    int removePublishStreamUrl(const char* url);
    // A streamCount outside 1 to LiveTranscoding::kMaxStreams is sent as 0 without streams.
    int setLiveTranscoding(const LiveTranscoding* settings);
    // The parsed value goes out as the JSON writer writes it, whatever its type.
    int setLiveTranscodingJson(const char* json);

    // The "setLiveTranscoding" object of a record. An empty source id of a stream becomes the
    // media engine's default video source (types up to 3) or "screen" (type 6).
    JsonObject transcodingObject(const LiveTranscoding& settings) const;

private:
    std::string defaultVideoSourceId() const;

    IChannelCore& core_;
    PushRemovals& removals_;
};

} // namespace orvo
