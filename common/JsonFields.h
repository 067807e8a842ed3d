#pragma once

#include "common/JsonValue.h"

#include <string>

namespace orvo {

// Reading the members of a JSON object that may be missing. Pure and thread-safe.

// The member's value, or null when the object has no such key.
const JsonValue* memberOf(const JsonObject& object, const char* key);
// The member as text (JsonValue::asString), or an empty text when it is missing.
std::string memberText(const JsonObject& object, const char* key);

} // namespace orvo
