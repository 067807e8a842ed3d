#include "common/RapidJsonReader.h"

#include "common/JsonReadStack.h"
#include "common/JsonReader.h"
#include "common/JsonSaxBuilder.h"

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include <string>
#include <string_view>
#include <utility>

namespace orvo {

namespace {

constexpr size_t kParseStackBytes = 1024;

// depth counts the containers around v; each level is one level of recursion. A failed
// conversion leaves entries on stack, which the caller then drops with it. Containers are
// converted aside and moved in, since converting one grows the stack.
bool convert(const rapidjson::Value& v, JsonValue& out, int depth, JsonReadStack& stack) {
    out.clear();
    switch (v.GetType()) {
    case rapidjson::kNullType: return true;
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: out = v.GetBool(); return true;
    case rapidjson::kStringType:
        out.setText(std::string_view(v.GetString(), v.GetStringLength()));
        return true;
    case rapidjson::kNumberType:
        if (v.IsDouble())
            out = v.GetDouble();
        else if (v.IsInt())
            out = int32_t{v.GetInt()};
        else if (v.IsUint())
            out = uint32_t{v.GetUint()};
        else if (v.IsInt64())
            out = int64_t{v.GetInt64()};
        else
            out = uint64_t{v.GetUint64()};
        return true;
    case rapidjson::kArrayType: {
        if (depth >= kMaxJsonDepth)
            return false;
        const size_t first = stack.elementCount();
        for (const rapidjson::Value& element : v.GetArray()) {
            JsonValue converted;
            if (!convert(element, converted, depth + 1, stack))
                return false;
            stack.pushElement() = std::move(converted);
        }
        stack.finishArray(first, out);
        return true;
    }
    case rapidjson::kObjectType: {
        if (depth >= kMaxJsonDepth)
            return false;
        const size_t first = stack.memberCount();
        for (auto member = v.MemberBegin(); member != v.MemberEnd(); ++member) {
            JsonValue value;
            if (!convert(member->value, value, depth + 1, stack))
                return false;
            stack.pushMember().setText(
                std::string_view(member->name.GetString(), member->name.GetStringLength()));
            stack.lastMemberValue() = std::move(value);
        }
        stack.finishObject(first, out);
        return true;
    }
    }
    return false;
}

bool onlyWhitespaceFrom(const std::string& in, size_t pos) {
    for (; pos < in.size(); ++pos)
        if (in[pos] != ' ' && in[pos] != '\t' && in[pos] != '\r' && in[pos] != '\n')
            return false;
    return true;
}

} // namespace

bool parseJsonWithRapidJson(const std::string& in, JsonValue& out) {
    out.clear();
    // The recursive parse goes no deeper than the builder's depth limit, which stops it at the
    // first container past kMaxJsonDepth. Numbers come as their text, so the builder reads each
    // exactly (RapidJSON's own conversion misses long ones by a few units in the last place).
    // Texts are decoded in place in a copy of the input, which spares the reader copying each
    // one aside. RapidJSON takes a NUL byte for the end of the text, so the rest is checked
    // here: one value and whitespace, nothing else.
    std::string scratch(in);
    JsonSaxBuilder builder;
    rapidjson::Reader reader(nullptr, kParseStackBytes);
    rapidjson::InsituStringStream stream(scratch.data());
    reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseStopWhenDoneFlag |
                 rapidjson::kParseNumbersAsStringsFlag>(stream, builder);
    if (reader.HasParseError() || !onlyWhitespaceFrom(in, stream.Tell()))
        return false;
    out = builder.takeValue();
    return true;
}

bool fromRapidJsonValue(const rapidjson::Value& v, JsonValue& out) {
    JsonReadStack stack;
    if (convert(v, out, 0, stack))
        return true;
    out.clear();
    return false;
}

} // namespace orvo
