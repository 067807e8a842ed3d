#pragma once

#include "common/JsonValue.h"

#include <string>
#include <utility>

namespace orvo {

// The first argument of a "signaling_message": the media server's message for a stream,
// {"streamId": stream id, "msg": msg}. Pure and thread-safe.
inline JsonObject signalingMessage(const std::string& streamId, JsonObject msg) {
    JsonObject message;
    message["streamId"] = streamId;
    message["msg"] = std::move(msg);
    return message;
}

} // namespace orvo
