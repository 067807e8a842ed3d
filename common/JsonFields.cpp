/*
 * Looks up JSON object members, treating a missing key as an ordinary result rather than an error.
 */
#include "common/JsonFields.h"

namespace orvo {

// The pointer leads into the object, so it must not outlive it.
const JsonValue* memberOf(const JsonObject& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

std::string memberText(const JsonObject& object, const char* key) {
    const JsonValue* value = memberOf(object, key);
    return value ? value->asString() : std::string();
}

} // namespace orvo
