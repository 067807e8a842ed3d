#pragma once

#include "common/JsonValue.h"

#include <rapidjson/fwd.h>

#include <string>

namespace orvo {

// The strict road: RapidJSON reads the text (exactly one value, optional whitespace around it,
// full escape handling) and its events build out (see JsonSaxBuilder): integers take the
// narrowest of int32, uint32, int64 and uint64, other numbers the nearest double. A text that does not parse, or
// nests deeper than kMaxJsonDepth, leaves out null and returns false; nothing is printed.
//
// Thread contract: any thread; nothing is shared between calls.
bool parseJsonWithRapidJson(const std::string& in, JsonValue& out);

// Converts a RapidJSON value: integers take the narrowest of int32, uint32, int64 and uint64
// that holds them, other numbers are doubles, a repeated member name replaces the earlier
// value. Returns false and leaves out null when v nests deeper than kMaxJsonDepth.
bool fromRapidJsonValue(const rapidjson::Value& v, JsonValue& out);

} // namespace orvo
