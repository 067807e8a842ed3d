#pragma once

#include "common/JsonValue.h"

#include <string>

namespace orvo {

// The server's "publish_failed" and "subscribe_failed": the stream it gave up and whether it
// cut the media off itself (false when the key is missing).
struct StreamFailureNotice {
    std::string streamId;
    bool forceDisconnect = false;
};

// Pure and thread-safe.
StreamFailureNotice readStreamFailureNotice(const JsonValue& body);

} // namespace orvo
