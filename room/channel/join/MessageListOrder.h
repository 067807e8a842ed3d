#pragma once

#include "common/JsonValue.h"

#include <vector>

namespace orvo {

// The order in which stored room messages reach the application. Pure and thread-safe.

// a before b when a's "seq" is smaller, both read as unsigned 64-bit numbers; a message without
// "seq" counts as seq 0, which keeps this a strict weak ordering.
bool compareMsgSeq(const JsonObject& a, const JsonObject& b);

// The messages of a message list: a list gives its elements in list order (an element that is
// not an object gives an empty one); an object gives its member values, in key order, sorted
// stably by compareMsgSeq; any other value gives none.
std::vector<JsonObject> orderedMessageList(const JsonValue& list);

} // namespace orvo
