#pragma once

#include "common/JsonReadStack.h"
#include "common/JsonValue.h"

#include <rapidjson/reader.h>

#include <string>
#include <vector>

namespace orvo {

// Builds a JsonValue from the events of RapidJSON's reader, so a strict text becomes a value
// without a RapidJSON document in between. Numbers arrive as their text (the reader runs with
// kParseNumbersAsStringsFlag) and are converted exactly here: an integer takes the narrowest of
// int32, uint32, int64 and uint64 that holds it, anything else is the nearest double. Open
// containers are kept on a list, not the call stack; one nesting deeper than kMaxJsonDepth
// stops the parse. A repeated member name replaces the earlier value.
//
// Thread contract: one parse on one thread.
class JsonSaxBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonSaxBuilder> {
public:
    bool Null();
    bool Bool(bool value);
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy);
    bool String(const char* text, rapidjson::SizeType length, bool copy);
    bool StartObject();
    bool Key(const char* text, rapidjson::SizeType length, bool copy);
    bool EndObject(rapidjson::SizeType memberCount);
    bool StartArray();
    bool EndArray(rapidjson::SizeType elementCount);

    // The value read, once the reader finished without an error; it is moved out.
    JsonValue takeValue();

private:
    // Where an open container's entries begin on the read stack.
    struct OpenContainer {
        bool isArray;
        size_t first;
    };

    // Where the next value goes: the result, a new element or the open member's value.
    JsonValue& nextValue();
    bool startContainer(bool isArray, size_t first);

    std::vector<OpenContainer> open_;
    JsonReadStack entries_;  // an object's last member is null until its value arrives
    JsonValue value_;
};

} // namespace orvo
