#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvo {

// Type codes of a JsonValue. kJsonNumber is never stored: is(kJsonNumber) asks for any number.
enum JsonType : int32_t {
    kJsonNull = 1,
    kJsonBool = 3,
    kJsonInt8 = 4,
    kJsonInt16 = 5,
    kJsonInt32 = 6,
    kJsonInt64 = 7,
    kJsonUInt8 = 8,
    kJsonUInt16 = 9,
    kJsonUInt32 = 10,
    kJsonUInt64 = 11,
    kJsonDouble = 12,
    kJsonNumber = 13,
    kJsonString = 17,
    kJsonObject = 19,
    kJsonArray = 20,
};

class JsonValue;
// Keys in ascending byte order, one entry per key (common/JsonObject.h).
class JsonObject;
using JsonArray = std::vector<JsonValue>;
class JsonReadStack;

// The system's own JSON value, 16 bytes: a type code and a payload that holds a bool, an integer
// of one of eight widths, a double, a text of up to 15 bytes in place, or an owned longer text,
// object or array. An object or array inside a value is one block of its exact size (its
// members in key order, or its elements), so a read document costs one allocation per
// container and is written in memory order; JsonObject and JsonArray are the editable forms
// values are built from and read into. Copies are deep.
//
// Thread contract: a value is not synchronised; one thread at a time may use it. Accessors never
// fail: a value of another kind gives a neutral result (0, false, empty).
class JsonValue {
public:
    JsonValue() noexcept : cell_(kNullCell) {}
    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept : cell_(other.cell_) { other.cell_ = kNullCell; }
    JsonValue(bool value) noexcept;
    JsonValue(const char* text);
    JsonValue(const std::string& text);
    JsonValue(std::string&& text);
    JsonValue(const JsonObject& object);
    JsonValue(JsonObject&& object);
    JsonValue(const JsonArray& array);
    JsonValue(JsonArray&& array);
    // Numbers are set by assignment; without this a number would silently become a bool.
    template <class Number, class = std::enable_if_t<std::is_arithmetic_v<Number> &&
                                                     !std::is_same_v<Number, bool>>>
    JsonValue(Number) = delete;
    // Tears nested containers down without recursion, so any depth is safe.
    ~JsonValue() {
        if (ownsStorage())
            release(cell_);
    }

    JsonValue& operator=(const JsonValue& other);
    // Reads only the type of the old content unless it owns storage (see replace).
    JsonValue& operator=(JsonValue&& other) noexcept {
        if (this == &other)
            return *this;
        if (!ownsStorage()) {
            cell_ = other.cell_;
            other.cell_ = kNullCell;
            return *this;
        }
        const Cell old = cell_;
        cell_ = other.cell_;
        other.cell_ = kNullCell;
        release(old);
        return *this;
    }
    JsonValue& operator=(bool value) noexcept;
    JsonValue& operator=(int32_t value) noexcept;
    JsonValue& operator=(int64_t value) noexcept;
    JsonValue& operator=(uint16_t value) noexcept;
    JsonValue& operator=(uint32_t value) noexcept;
    JsonValue& operator=(uint64_t value) noexcept;
    JsonValue& operator=(double value) noexcept;
    // A null pointer stores the empty text.
    JsonValue& operator=(const char* text);
    JsonValue& operator=(const std::string& text);
    JsonValue& operator=(std::string&& text);
    JsonValue& operator=(const JsonObject& object);
    JsonValue& operator=(JsonObject&& object);
    JsonValue& operator=(const JsonArray& array);
    JsonValue& operator=(JsonArray&& array);
    // Stores a copy of text (no terminating NUL needed).
    void setText(std::string_view text);

    // The narrow widths have no assignment (a short or a char assigns as int32).
    void setInt8(int8_t value) noexcept;
    void setInt16(int16_t value) noexcept;
    void setUInt8(uint8_t value) noexcept;

    // Frees the owned text, object or array; the value becomes null.
    void clear() noexcept {
        const Cell old = cell_;
        cell_ = kNullCell;
        if (ownsStorage(old))
            release(old);
    }
    // Deep copy of the other value's type and content; safe when other lives inside this one and
    // at any depth (nested containers are copied from a work list, not by recursion).
    void copyFrom(const JsonValue& other);
    void swap(JsonValue& other) noexcept;

    JsonType type() const noexcept {
        return cell_.type >= kShortText ? kJsonString : static_cast<JsonType>(cell_.type);
    }
    // For kJsonNumber: any of the codes 4 to 12; otherwise the code itself.
    bool is(JsonType type) const noexcept;
    bool isNot(JsonType type) const noexcept { return !is(type); }
    bool isNull() const noexcept { return cell_.type == kJsonNull; }

    bool asBool() const noexcept;
    int32_t asInt() const noexcept;
    int64_t asInt64() const noexcept;
    uint32_t asUInt() const noexcept;
    uint64_t asUInt64() const noexcept;
    double asDouble() const noexcept;
    // Integers as the unsigned decimal of asUInt64 (so int32 -5 gives 18446744073709551611),
    // doubles with 6 significant digits.
    std::string asString() const;
    JsonObject asObject() const;
    JsonArray asArray() const;

    // Replaces out with the compact JSON text of the value, at any depth: keys in ascending byte order,
    // integers in decimal, doubles with six decimals ("%f"; NaN and infinities as null),
    // texts through quoteJsonString. Always returns true.
    bool toJson(std::string& out) const;

private:
    friend class JsonReadStack;
    // A member of an object block; key always holds a text.
    struct Member;

    // Every store starts from an all-zero payload, so bytes the kind does not use stay zero.
    union Payload {
        uint64_t bits = 0;
        bool flag;
        int8_t int8;
        int16_t int16;
        int32_t int32;
        int64_t int64;
        uint8_t uint8;
        uint16_t uint16;
        uint32_t uint32;
        uint64_t uint64;
        double number;
        std::string* text;
        Member* members;
        JsonValue* elements;
    };

    // A text that fits in the value is kept in place under a code of its own, kShortText plus
    // its size (type() says kJsonString), so the short names and ids that make up most
    // documents cost no allocation and are written without a pointer chase.
    static constexpr uint8_t kShortText = 32;
    static constexpr size_t kShortTextCapacity = 15;
    // A container's block pointer is the payload; its entry count follows it.
    static constexpr size_t kCountOffset = sizeof(Payload);

    // One trivially copyable block, so a move or swap copies it whole in two words.
    struct Cell {
        // The payload in the first 8 bytes (and a container's count after it), or a short text.
        alignas(8) char bytes[kShortTextCapacity];
        uint8_t type;
    };
    static constexpr Cell kNullCell{{}, kJsonNull};
    static_assert(kCountOffset + sizeof(uint32_t) <= kShortTextCapacity,
                  "a container's count fits beside its block pointer");

    static Payload payloadOf(const Cell& cell) noexcept {
        Payload payload;
        std::memcpy(&payload, cell.bytes, sizeof(payload));
        return payload;
    }
    Payload payload() const noexcept { return payloadOf(cell_); }
    static uint32_t countOf(const Cell& cell) noexcept {
        uint32_t count;
        std::memcpy(&count, cell.bytes + kCountOffset, sizeof(count));
        return count;
    }
    template <class Field, class Value>
    void store(JsonType type, Field Payload::*field, Value value) noexcept {
        Payload payload;
        payload.*field = value;
        replace(type, payload);
    }
    // A view of the cell's text, into the cell itself when the text is short.
    static std::string_view textOf(const Cell& cell) noexcept {
        if (cell.type >= kShortText)
            return std::string_view(cell.bytes, cell.type - kShortText);
        if (cell.type == kJsonString)
            return *payloadOf(cell).text;
        return std::string_view();
    }
    std::string_view text() const noexcept { return textOf(cell_); }
    // Scalars and short texts are the bytes of the value; everything else lies on the heap.
    static bool ownsStorage(const Cell& cell) noexcept {
        return cell.type == kJsonString || cell.type == kJsonObject || cell.type == kJsonArray;
    }
    bool ownsStorage() const noexcept { return ownsStorage(cell_); }
    bool isContainer() const noexcept {
        return cell_.type == kJsonObject || cell_.type == kJsonArray;
    }
    // Stores a new payload, then frees the old one (the new one may have been copied out of it).
    void replace(JsonType type, Payload payload, uint32_t count = 0) noexcept;
    // Room for count entries, not yet constructed (null when count is 0); the caller constructs
    // every entry before the value adopts the block.
    static JsonValue* allocateElements(size_t count);
    static Member* allocateMembers(size_t count);
    // Takes a block of count constructed elements or members.
    void adoptElements(JsonValue* elements, uint32_t count) noexcept;
    void adoptMembers(Member* members, uint32_t count) noexcept;
    // Adopts a block of count null entries.
    void adoptNullElements(size_t count);
    void adoptNullMembers(size_t count);
    static void release(const Cell& cell) noexcept;
    static void releaseBlock(const Cell& cell) noexcept;
    static void releaseDeepTree(const Cell& cell) noexcept;

    // A container of the copy whose content is still to be copied.
    struct PendingCopy {
        const JsonValue* from;
        JsonValue* to;
    };
    // Copies from's own level: texts and numbers whole, containers with their nested containers
    // left null and put on pending.
    void copyLevel(const JsonValue& from, std::vector<PendingCopy>& pending);
    static void copyChild(const JsonValue& from, JsonValue& to, std::vector<PendingCopy>& pending);
    void appendScalarJson(std::string& out) const;
    void appendJson(std::string& out) const;

    Cell cell_;
};

struct JsonValue::Member {
    JsonValue key;
    JsonValue value;
};

// Quotes s in place as a JSON text: a double quote and a backslash get a backslash in front and
// each control character below 0x20 becomes \n, \r, \t, \b, \f or \u00XX; other bytes stay as
// they are. Either reader gives s back from the result.
void quoteJsonString(std::string& s);

// The compact JSON text toJson writes for value.
std::string jsonText(const JsonValue& value);

} // namespace orvo

// Every user of a value uses its objects too.
#include "common/JsonObject.h"
