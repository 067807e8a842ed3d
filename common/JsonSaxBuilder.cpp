#include "common/JsonSaxBuilder.h"

#include "common/JsonReader.h"

#include <charconv>
#include <limits>
#include <utility>

namespace orvo {

bool JsonSaxBuilder::Null() {
    return add(JsonValue());
}

bool JsonSaxBuilder::Bool(bool value) {
    return add(JsonValue(value));
}

bool JsonSaxBuilder::RawNumber(const char* text, rapidjson::SizeType length, bool) {
    const char* const end = text + length;
    JsonValue number;
    bool integer = true;
    for (const char* c = text; c < end; ++c)
        integer = integer && *c != '.' && *c != 'e' && *c != 'E';
    int64_t signedValue = 0;
    uint64_t unsignedValue = 0;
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
    return add(std::move(number));
}

bool JsonSaxBuilder::String(const char* text, rapidjson::SizeType length, bool) {
    return add(JsonValue(std::string(text, length)));
}

bool JsonSaxBuilder::StartObject() {
    if (open_.size() >= static_cast<size_t>(kMaxJsonDepth))
        return false;
    open_.push_back({false, {}, {}, {}});
    return true;
}

bool JsonSaxBuilder::Key(const char* text, rapidjson::SizeType length, bool) {
    open_.back().key.assign(text, length);
    return true;
}

bool JsonSaxBuilder::EndObject(rapidjson::SizeType) {
    JsonValue object(std::move(open_.back().members));
    open_.pop_back();
    return add(std::move(object));
}

bool JsonSaxBuilder::StartArray() {
    if (open_.size() >= static_cast<size_t>(kMaxJsonDepth))
        return false;
    open_.push_back({true, {}, {}, {}});
    return true;
}

bool JsonSaxBuilder::EndArray(rapidjson::SizeType) {
    JsonValue array(std::move(open_.back().elements));
    open_.pop_back();
    return add(std::move(array));
}

JsonValue JsonSaxBuilder::takeValue() {
    return std::move(value_);
}

bool JsonSaxBuilder::add(JsonValue&& value) {
    if (open_.empty()) {
        value_ = std::move(value);
    } else if (open_.back().isArray) {
        open_.back().elements.push_back(std::move(value));
    } else {
        OpenContainer& object = open_.back();
        object.members.insert_or_assign(std::move(object.key), std::move(value));
        object.key.clear();
    }
    return true;
}

} // namespace orvo
