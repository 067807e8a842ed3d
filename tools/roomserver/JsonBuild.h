#pragma once

#include "common/JsonValue.h"

#include <cstdint>
#include <string>

namespace orvo {

// Small builders for the JSON texts the room server writes.

inline JsonValue jsonNumber(int64_t value) {
    JsonValue v;
    v = value;
    return v;
}

inline std::string jsonText(const JsonValue& value) {
    std::string text;
    value.toJson(text);
    return text;
}

} // namespace orvo
