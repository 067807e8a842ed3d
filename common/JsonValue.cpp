#include "common/JsonValue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace orvo {

namespace {

// How deep the freeing of a value recurses before it goes on from a work list.
constexpr int kRecursiveReleaseDepth = 64;
thread_local int tReleaseDepth = 0;

// Truncates toward zero and saturates at the limits of Integer; NaN gives 0.
template <class Integer>
Integer saturatingCast(double value) {
    if (std::isnan(value))
        return 0;
    // Both limits are powers of two (or zero), so they convert to double exactly.
    constexpr double lowest = static_cast<double>(std::numeric_limits<Integer>::min());
    constexpr double pastHighest = static_cast<double>(std::numeric_limits<Integer>::max()) + 1.0;
    if (value <= lowest)
        return std::numeric_limits<Integer>::min();
    if (value >= pastHighest)
        return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
}

// Negative doubles keep the two's complement of their truncation, as negative integers do.
template <class Unsigned>
Unsigned doubleToUnsigned(double value) {
    if (value < 0)
        return static_cast<Unsigned>(saturatingCast<int64_t>(value));
    return saturatingCast<Unsigned>(value);
}

// The leading decimal integer of a text, as atoi reads it, saturated to 32 bits.
int32_t leadingInteger(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    int64_t magnitude = 0;
    constexpr int64_t cap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > cap)
            magnitude = cap;
    }
    int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max())
        value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

template <class Integer>
void appendInteger(std::string& out, Integer value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, result.ptr);
}

// "%f" without the locale: fixed notation with six decimals.
void appendFixedDouble(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[400]; // DBL_MAX has 309 integer digits
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
}

bool needsQuoting(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == '"' || c == '\\')
            return true;
    return false;
}

void appendControlEscape(std::string& out, unsigned char c) {
    switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default: {
        static const char hex[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(escape, sizeof(escape));
    }
    }
}

void appendQuotedJsonString(std::string& out, std::string_view s) {
    out += '"';
    if (!needsQuoting(s)) {
        out += s;
        out += '"';
        return;
    }
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            appendControlEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

} // namespace

void quoteJsonString(std::string& s) {
    std::string quoted;
    quoted.reserve(s.size() + 2);
    appendQuotedJsonString(quoted, s);
    s.swap(quoted);
}

static_assert(sizeof(JsonValue) == 16, "a value is kept in 16 bytes");

JsonValue::JsonValue() noexcept : cell_(kNullCell) {}

JsonValue::JsonValue(const JsonValue& other) : JsonValue() { copyFrom(other); }

JsonValue::JsonValue(JsonValue&& other) noexcept : cell_(other.cell_) { other.cell_ = kNullCell; }

JsonValue::JsonValue(bool value) noexcept : JsonValue() { *this = value; }
JsonValue::JsonValue(const char* text) : JsonValue() { *this = text; }
JsonValue::JsonValue(const std::string& text) : JsonValue() { *this = text; }
JsonValue::JsonValue(std::string&& text) : JsonValue() { *this = std::move(text); }
JsonValue::JsonValue(const JsonObject& object) : JsonValue() { *this = object; }
JsonValue::JsonValue(JsonObject&& object) : JsonValue() { *this = std::move(object); }
JsonValue::JsonValue(const JsonArray& array) : JsonValue() { *this = array; }
JsonValue::JsonValue(JsonArray&& array) : JsonValue() { *this = std::move(array); }


JsonValue& JsonValue::operator=(const JsonValue& other) {
    copyFrom(other);
    return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
    if (this != &other) {
        const JsonType oldType = static_cast<JsonType>(cell_.type);
        const Payload oldPayload = payload();
        cell_ = other.cell_;
        other.cell_ = kNullCell;
        releasePayload(oldType, oldPayload);
    }
    return *this;
}

JsonValue& JsonValue::operator=(bool value) noexcept {
    store(kJsonBool, &Payload::flag, value);
    return *this;
}
JsonValue& JsonValue::operator=(int32_t value) noexcept {
    store(kJsonInt32, &Payload::int32, value);
    return *this;
}
JsonValue& JsonValue::operator=(int64_t value) noexcept {
    store(kJsonInt64, &Payload::int64, value);
    return *this;
}
JsonValue& JsonValue::operator=(uint16_t value) noexcept {
    store(kJsonUInt16, &Payload::uint16, value);
    return *this;
}
JsonValue& JsonValue::operator=(uint32_t value) noexcept {
    store(kJsonUInt32, &Payload::uint32, value);
    return *this;
}
JsonValue& JsonValue::operator=(uint64_t value) noexcept {
    store(kJsonUInt64, &Payload::uint64, value);
    return *this;
}
JsonValue& JsonValue::operator=(double value) noexcept {
    store(kJsonDouble, &Payload::number, value);
    return *this;
}
JsonValue& JsonValue::operator=(const char* text) {
    if (!text)
        text = "";
    storeText(text, std::strlen(text));
    return *this;
}
JsonValue& JsonValue::operator=(const std::string& text) {
    storeText(text.data(), text.size());
    return *this;
}
JsonValue& JsonValue::operator=(std::string&& text) {
    if (text.size() <= kShortTextCapacity)
        storeText(text.data(), text.size());
    else
        store(kJsonString, &Payload::text, new std::string(std::move(text)));
    return *this;
}

void JsonValue::storeText(const char* data, size_t size) {
    if (size > kShortTextCapacity) {
        store(kJsonString, &Payload::text, new std::string(data, size));
        return;
    }
    // Built aside and swapped in, so data may lie in this value.
    JsonValue shortText;
    std::memcpy(shortText.cell_.bytes, data, size);
    shortText.cell_.shortTextSize = static_cast<uint8_t>(size);
    shortText.cell_.type = kShortText;
    swap(shortText);
}

std::string_view JsonValue::text() const noexcept {
    if (cell_.type == kShortText)
        return std::string_view(cell_.bytes, cell_.shortTextSize);
    if (cell_.type == kJsonString)
        return *payload().text;
    return std::string_view();
}
JsonValue& JsonValue::operator=(const JsonObject& object) {
    store(kJsonObject, &Payload::object, new JsonObject(object));
    return *this;
}
JsonValue& JsonValue::operator=(JsonObject&& object) {
    store(kJsonObject, &Payload::object, new JsonObject(std::move(object)));
    return *this;
}
JsonValue& JsonValue::operator=(const JsonArray& array) {
    store(kJsonArray, &Payload::array, new JsonArray(array));
    return *this;
}
JsonValue& JsonValue::operator=(JsonArray&& array) {
    store(kJsonArray, &Payload::array, new JsonArray(std::move(array)));
    return *this;
}

void JsonValue::setInt8(int8_t value) noexcept { store(kJsonInt8, &Payload::int8, value); }
void JsonValue::setInt16(int16_t value) noexcept { store(kJsonInt16, &Payload::int16, value); }
void JsonValue::setUInt8(uint8_t value) noexcept { store(kJsonUInt8, &Payload::uint8, value); }


void JsonValue::copyFrom(const JsonValue& other) {
    if (this == &other)
        return;
    // Built aside and swapped in, so other may live inside this value.
    JsonValue copy;
    std::vector<PendingCopy> pending;
    copy.copyLevel(other, pending);
    while (!pending.empty()) {
        const PendingCopy next = pending.back();
        pending.pop_back();
        next.to->copyLevel(*next.from, pending);
    }
    swap(copy);
}

void JsonValue::copyLevel(const JsonValue& from, std::vector<PendingCopy>& pending) {
    switch (from.cell_.type) {
    case kJsonString: *this = *from.payload().text; return;
    case kJsonArray: {
        const JsonArray& source = *from.payload().array;
        *this = JsonArray(source.size());
        JsonArray& target = *payload().array;
        for (size_t i = 0; i < source.size(); ++i)
            copyChild(source[i], target[i], pending);
        return;
    }
    case kJsonObject: {
        const JsonObject& source = *from.payload().object;
        *this = JsonObject();
        JsonObject& target = *payload().object;
        // Reserved whole, so the children put on pending do not move while they wait.
        target.reserve(source.size());
        for (const auto& [key, value] : source)
            copyChild(value, target.emplace_hint(target.end(), key, JsonValue())->second, pending);
        return;
    }
    default: {
        // Scalars and short texts own nothing: their bytes are the whole copy.
        JsonValue plain;
        plain.cell_ = from.cell_;
        swap(plain);
        return;
    }
    }
}

// A nested container waits on the work list, so no copy recurses more than one level.
void JsonValue::copyChild(const JsonValue& from, JsonValue& to, std::vector<PendingCopy>& pending) {
    if (from.isContainer())
        pending.push_back({&from, &to});
    else
        to.copyLevel(from, pending);
}

void JsonValue::swap(JsonValue& other) noexcept {
    std::swap(cell_, other.cell_);
}

void JsonValue::replace(JsonType type, Payload payload) noexcept {
    const JsonType oldType = static_cast<JsonType>(cell_.type);
    const Payload oldPayload = this->payload();
    Cell cell{{}, 0, static_cast<uint8_t>(type)};
    std::memcpy(cell.bytes, &payload, sizeof(payload));
    cell_ = cell;
    releasePayload(oldType, oldPayload);
}

void JsonValue::releasePayload(JsonType type, Payload payload) noexcept {
    switch (type) {
    case kJsonString: delete payload.text; return;
    case kJsonObject:
    case kJsonArray:
        // Containers free their children by recursion down to a bounded depth; a tree deeper
        // than that is freed below it from a work list.
        if (tReleaseDepth >= kRecursiveReleaseDepth)
            return releaseDeepTree(type, payload);
        ++tReleaseDepth;
        if (type == kJsonObject)
            delete payload.object;
        else
            delete payload.array;
        --tReleaseDepth;
        return;
    default: return;
    }
}

// Moves every nested container onto a work list before its parent is freed, so that no
// destructor below this one meets more than one level of containers.
void JsonValue::releaseDeepTree(JsonType type, Payload payload) noexcept {
    JsonArray pending;
    pending.emplace_back();
    pending.back().replace(type, payload);
    while (!pending.empty()) {
        JsonValue node(std::move(pending.back()));
        pending.pop_back();
        if (node.cell_.type == kJsonArray) {
            for (JsonValue& element : *node.payload().array)
                if (element.isContainer())
                    pending.push_back(std::move(element));
            delete node.payload().array;
        } else {
            for (auto& entry : *node.payload().object)
                if (entry.second.isContainer())
                    pending.push_back(std::move(entry.second));
            delete node.payload().object;
        }
        // Freed flat above: node holds no containers any more.
        node.cell_ = kNullCell;
    }
}

bool JsonValue::is(JsonType type) const noexcept {
    if (type == kJsonNumber)
        return cell_.type >= kJsonInt8 && cell_.type <= kJsonDouble;
    return this->type() == type;
}

bool JsonValue::asBool() const noexcept {
    switch (cell_.type) {
    case kJsonBool: return payload().flag;
    case kJsonInt8:
    case kJsonInt16:
    case kJsonInt32:
    case kJsonInt64:
    case kJsonUInt8:
    case kJsonUInt16:
    case kJsonUInt32:
    case kJsonUInt64:
    case kJsonDouble: return payload().bits != 0; // unused payload bytes are zero; -0.0 is true
    default: return false;
    }
}

int64_t JsonValue::asInt64() const noexcept {
    switch (cell_.type) {
    case kJsonBool: return payload().flag ? 1 : 0;
    case kJsonInt8: return payload().int8;
    case kJsonInt16: return payload().int16;
    case kJsonInt32: return payload().int32;
    case kJsonInt64: return payload().int64;
    case kJsonUInt8: return payload().uint8;
    case kJsonUInt16: return payload().uint16;
    case kJsonUInt32: return payload().uint32;
    case kJsonUInt64: return static_cast<int64_t>(payload().uint64);
    case kJsonDouble: return saturatingCast<int64_t>(payload().number);
    default: return 0;
    }
}

int32_t JsonValue::asInt() const noexcept {
    switch (cell_.type) {
    case kJsonDouble: return saturatingCast<int32_t>(payload().number);
    case kJsonString:
    case kShortText: return leadingInteger(text());
    default: return static_cast<int32_t>(static_cast<uint32_t>(asUInt64()));
    }
}

uint64_t JsonValue::asUInt64() const noexcept {
    if (cell_.type == kJsonDouble)
        return doubleToUnsigned<uint64_t>(payload().number);
    return static_cast<uint64_t>(asInt64());
}

uint32_t JsonValue::asUInt() const noexcept {
    if (cell_.type == kJsonDouble)
        return doubleToUnsigned<uint32_t>(payload().number);
    return static_cast<uint32_t>(asUInt64());
}

double JsonValue::asDouble() const noexcept {
    switch (cell_.type) {
    case kJsonDouble: return payload().number;
    case kJsonUInt64: return static_cast<double>(payload().uint64);
    default: return static_cast<double>(asInt64());
    }
}

std::string JsonValue::asString() const {
    switch (cell_.type) {
    case kJsonBool: return payload().flag ? "true" : "false";
    case kJsonInt8:
    case kJsonInt16:
    case kJsonInt32:
    case kJsonInt64:
    case kJsonUInt8:
    case kJsonUInt16:
    case kJsonUInt32:
    case kJsonUInt64: {
        std::string out;
        appendInteger(out, asUInt64());
        return out;
    }
    case kJsonDouble: {
        // The stream's default formatting: six significant digits, exponent form when needed.
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof(buffer), payload().number,
                                    std::chars_format::general, 6);
        return std::string(buffer, result.ptr);
    }
    case kJsonString:
    case kShortText: return std::string(text());
    default: return std::string();
    }
}

JsonObject JsonValue::asObject() const {
    return cell_.type == kJsonObject ? *payload().object : JsonObject();
}

JsonArray JsonValue::asArray() const {
    return cell_.type == kJsonArray ? *payload().array : JsonArray();
}

bool JsonValue::toJson(std::string& out) const {
    out.clear();
    appendJson(out);
    return true;
}

void JsonValue::appendScalarJson(std::string& out) const {
    switch (cell_.type) {
    case kJsonNull: out += "null"; return;
    case kJsonBool: out += payload().flag ? "true" : "false"; return;
    case kJsonInt8:
    case kJsonInt16:
    case kJsonInt32:
    case kJsonInt64: appendInteger(out, asInt64()); return;
    case kJsonUInt8:
    case kJsonUInt16:
    case kJsonUInt32:
    case kJsonUInt64: appendInteger(out, asUInt64()); return;
    case kJsonDouble: appendFixedDouble(out, payload().number); return;
    case kJsonString:
    case kShortText: appendQuotedJsonString(out, text()); return;
    default: return;
    }
}

// The open containers are kept on a list of their own rather than on the call stack, so a value
// of any depth is written.
void JsonValue::appendJson(std::string& out) const {
    struct OpenContainer {
        const JsonValue* value;
        JsonArray::const_iterator element;
        JsonObject::const_iterator member;
    };
    std::vector<OpenContainer> open;
    const JsonValue* next = this;
    for (;;) {
        if (next) {
            if (next->cell_.type == kJsonArray) {
                out += '[';
                open.push_back({next, next->payload().array->begin(), {}});
            } else if (next->cell_.type == kJsonObject) {
                out += '{';
                open.push_back({next, {}, next->payload().object->begin()});
            } else {
                next->appendScalarJson(out);
            }
            next = nullptr;
        }
        if (open.empty())
            return;
        OpenContainer& container = open.back();
        if (container.value->cell_.type == kJsonArray) {
            const JsonArray& elements = *container.value->payload().array;
            if (container.element == elements.end()) {
                out += ']';
                open.pop_back();
                continue;
            }
            if (container.element != elements.begin())
                out += ',';
            next = &*container.element++;
        } else {
            const JsonObject& members = *container.value->payload().object;
            if (container.member == members.end()) {
                out += '}';
                open.pop_back();
                continue;
            }
            if (container.member != members.begin())
                out += ',';
            appendQuotedJsonString(out, container.member->first);
            out += ':';
            next = &container.member->second;
            ++container.member;
        }
    }
}

} // namespace orvo
