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

// The system's own JSON value, 16 bytes: a type code and a payload that holds a bool, an integer
// of one of eight widths, a double, a text of up to 14 bytes in place, or an owned longer text,
// object or array. Copies are deep.
//
// Thread contract: a value is not synchronised; one thread at a time may use it. Accessors never
// fail: a value of another kind gives a neutral result (0, false, empty).
class JsonValue {
public:
    JsonValue() noexcept;
    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept;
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
            releasePayload(static_cast<JsonType>(cell_.type), payload());
    }

    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other) noexcept;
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

    // The narrow widths have no assignment (a short or a char assigns as int32).
    void setInt8(int8_t value) noexcept;
    void setInt16(int16_t value) noexcept;
    void setUInt8(uint8_t value) noexcept;

    // Frees the owned text, object or array; the value becomes null.
    void clear() noexcept {
        if (ownsStorage())
            replace(kJsonNull, Payload());
        else
            cell_ = kNullCell;
    }
    // Deep copy of the other value's type and content; safe when other lives inside this one and
    // at any depth (nested containers are copied from a work list, not by recursion).
    void copyFrom(const JsonValue& other);
    void swap(JsonValue& other) noexcept;

    JsonType type() const noexcept {
        return cell_.type == kShortText ? kJsonString : static_cast<JsonType>(cell_.type);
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
        JsonObject* object;
        JsonArray* array;
    };

    // A text that fits in the value is kept in place under this code of its own (type() says
    // kJsonString), so the short names and ids that make up most documents cost no allocation
    // and are written without a pointer chase.
    static constexpr uint8_t kShortText = 18;
    static constexpr size_t kShortTextCapacity = 14;

    Payload payload() const noexcept {
        Payload payload;
        std::memcpy(&payload, cell_.bytes, sizeof(payload));
        return payload;
    }
    template <class Member, class Value>
    void store(JsonType type, Member Payload::*member, Value value) noexcept {
        Payload payload;
        payload.*member = value;
        replace(type, payload);
    }
    void storeText(const char* data, size_t size);
    std::string_view text() const noexcept;
    // Scalars and short texts are the bytes of the value; everything else lies on the heap.
    bool ownsStorage() const noexcept {
        return cell_.type == kJsonString || cell_.type == kJsonObject || cell_.type == kJsonArray;
    }
    bool isContainer() const noexcept {
        return cell_.type == kJsonObject || cell_.type == kJsonArray;
    }
    // Stores a new payload, then frees the old one (the new one may have been copied out of it).
    void replace(JsonType type, Payload payload) noexcept;
    static void releasePayload(JsonType type, Payload payload) noexcept;
    static void releaseDeepTree(JsonType type, Payload payload) noexcept;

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

    // One trivially copyable block, so a move or swap copies it whole in two words.
    struct Cell {
        // The payload in the first 8 bytes, or a short text in all of them.
        alignas(8) char bytes[kShortTextCapacity];
        uint8_t shortTextSize;
        uint8_t type;
    };
    static constexpr Cell kNullCell{{}, 0, kJsonNull};

    Cell cell_;
};

// Quotes s in place as a JSON text: a double quote and a backslash get a backslash in front and
// each control character below 0x20 becomes \n, \r, \t, \b, \f or \u00XX; other bytes stay as
// they are. Either reader gives s back from the result.
void quoteJsonString(std::string& s);

} // namespace orvo

// Every user of a value uses its objects too.
#include "common/JsonObject.h"
