/*
 * Builds a JsonValue from the events of a rapidjson parse. Each value event asks nextValue for the
 * place its value belongs: the result itself, a new array element or the value of the newest
 * member. Entries of open containers gather on the shared read stack, while open_ remembers each
 * container's kind and first index. An end event turns those entries into one value and stores it
 * in the parent. takeValue hands over the result once the parse is done.
 */
#include "common/JsonSaxBuilder.h"

#include "common/JsonReader.h"

#include <charconv>
#include <limits>
#include <utility>

namespace orvo {

// Scalars and texts are stored straight into their place on the stack.
bool JsonSaxBuilder::Null() {
    nextValue();
    return true;
}

bool JsonSaxBuilder::Bool(bool value) {
    nextValue() = value;
    return true;
}

bool JsonSaxBuilder::RawNumber(const char* text, rapidjson::SizeType length, bool) {
    const char* const end = text + length;
    JsonValue& number = nextValue();
    bool integer = true;
    for (const char* c = text; c < end; ++c)
        integer = integer && *c != '.' && *c != 'e' && *c != 'E';
    int64_t signedValue = 0;
    uint64_t unsignedValue = 0;
    // The narrowest fit wins: 7 becomes an int32, 3000000000 a uint32, -3000000000 an int64 and
    // 9223372036854775808, one past int64, a uint64. Larger integers end as doubles.
    if (integer && std::from_chars(text, end, signedValue).ec == std::errc()) {
        if (signedValue >= std::numeric_limits<int32_t>::min() &&
            signedValue <= std::numeric_limits<int32_t>::max())
            number = static_cast<int32_t>(signedValue);
        else if (signedValue > 0 && signedValue <= std::numeric_limits<uint32_t>::max())
            number = static_cast<uint32_t>(signedValue);
        else
            number = signedValue;
    } else if (integer && *text != '-' &&
               std::from_chars(text, end, unsignedValue).ec == std::errc()) {
        number = unsignedValue;
    } else {
        number = decimalToDouble(text, end);
    }
    return true;
}

bool JsonSaxBuilder::String(const char* text, rapidjson::SizeType length, bool) {
    nextValue().setText(std::string_view(text, length));
    return true;
}

bool JsonSaxBuilder::startContainer(bool isArray, size_t first) {
    // With 512 containers open the next is refused; returning false makes rapidjson stop the
    // parse.
    if (open_.size() >= static_cast<size_t>(kMaxJsonDepth))
        return false;
    open_.push_back({isArray, first});
    return true;
}

bool JsonSaxBuilder::StartObject() {
    return startContainer(false, entries_.memberCount());
}

bool JsonSaxBuilder::Key(const char* text, rapidjson::SizeType length, bool) {
    entries_.pushMember().setText(std::string_view(text, length));
    return true;
}

bool JsonSaxBuilder::EndObject(rapidjson::SizeType) {
    JsonValue object;
    entries_.finishObject(open_.back().first, object);
    // Popped before nextValue runs, so that the finished object lands in its parent and not in
    // itself.
    open_.pop_back();
    nextValue() = std::move(object);
    return true;
}

bool JsonSaxBuilder::StartArray() {
    return startContainer(true, entries_.elementCount());
}

bool JsonSaxBuilder::EndArray(rapidjson::SizeType) {
    JsonValue array;
    entries_.finishArray(open_.back().first, array);
    open_.pop_back();
    nextValue() = std::move(array);
    return true;
}

JsonValue JsonSaxBuilder::takeValue() {
    return std::move(value_);
}

JsonValue& JsonSaxBuilder::nextValue() {
    if (open_.empty())
        return value_;
    if (open_.back().isArray)
        return entries_.pushElement();
    // Key pushed this member before its value arrived.
    return entries_.lastMemberValue();
}

} // namespace orvo
