#pragma once

#include "common/JsonValue.h"

#include <cstdint>

namespace orvo {

// Small builders for the JSON values the room server writes (their texts: jsonText).

inline JsonValue jsonNumber(int64_t value) {
    JsonValue v;
    v = value;
    return v;
}

} // namespace orvo
