#include "common/JsonSaxBuilder.h"

#include "common/JsonReader.h"

#include <charconv>
#include <iterator>
#include <limits>
#include <tuple>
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

bool JsonSaxBuilder::startContainer(bool isArray, size_t first) {
    if (open_.size() >= static_cast<size_t>(kMaxJsonDepth))
        return false;
    open_.push_back({isArray, first});
    return true;
}

bool JsonSaxBuilder::StartObject() {
    return startContainer(false, members_.size());
}

bool JsonSaxBuilder::Key(const char* text, rapidjson::SizeType length, bool) {
    members_.emplace_back(std::piecewise_construct, std::forward_as_tuple(text, length),
                          std::forward_as_tuple());
    return true;
}

bool JsonSaxBuilder::EndObject(rapidjson::SizeType) {
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(open_.back().first);
    JsonObject::Entries members(std::make_move_iterator(first),
                                std::make_move_iterator(members_.end()));
    members_.erase(first, members_.end());
    open_.pop_back();
    return add(JsonValue(JsonObject::fromEntries(std::move(members))));
}

bool JsonSaxBuilder::StartArray() {
    return startContainer(true, elements_.size());
}

bool JsonSaxBuilder::EndArray(rapidjson::SizeType) {
    const auto first = elements_.begin() + static_cast<std::ptrdiff_t>(open_.back().first);
    JsonArray elements(std::make_move_iterator(first), std::make_move_iterator(elements_.end()));
    elements_.erase(first, elements_.end());
    open_.pop_back();
    return add(JsonValue(std::move(elements)));
}

JsonValue JsonSaxBuilder::takeValue() {
    return std::move(value_);
}

bool JsonSaxBuilder::add(JsonValue&& value) {
    if (open_.empty())
        value_ = std::move(value);
    else if (open_.back().isArray)
        elements_.push_back(std::move(value));
    else
        members_.back().second = std::move(value);
    return true;
}

} // namespace orvo
