#pragma once

#include "common/JsonValue.h"

#include <string>

namespace orvo {

class StreamMap;

// The server's "publish_failed" and "subscribe_failed": the stream it gave up, the connection
// that carries it here with the stream's owner, and whether the server cut the media off itself
// (false when the key is missing).
struct StreamFailureNotice {
    std::string streamId;
    std::string connectionId;
    std::string userId;
    std::string type;
    bool forceDisconnect = false;
};

// The notice in body (of the event named); an empty connection id, after a warning line, when
// no stream of streams has its stream id. Engine thread (the stream map's).
StreamFailureNotice readStreamFailureNotice(const char* event, const JsonValue& body,
                                            const StreamMap& streams, const std::string& logIds);

} // namespace orvo
