/*
 * Checks how a JsonValue stores, converts, copies, destroys and writes its content. Values are
 * made through constructors, through assigned() for the assignment operators, and through narrow()
 * or direct setter calls for the small integer widths. The tests then read them back through the
 * accessors or compare the text that jsonText() gives. Where a test is a table, one loop runs its
 * rows and SCOPED_TRACE names the row, so a new case is one more row. The tests share no state and
 * can run in any order.
 */
#include "common/JsonValue.h"

#include "tests/json/JsonTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace orvo;

namespace {

// Default-constructs first and assigns afterwards, so the operator= overload picked for T decides
// the stored type; JsonValue(number) would exercise a constructor instead. T is taken by value, so
// the literal "x" arrives as a const char*.
template <class T>
JsonValue assigned(T number) {
    JsonValue value;
    value = number;
    return value;
}

// Takes the setter as a member pointer so that an int8 value can be made in a single expression
// inside a table row.
JsonValue narrow(void (JsonValue::*setter)(int8_t), int8_t number) {
    JsonValue value;
    (value.*setter)(number);
    return value;
}

// One value and what each accessor must return for it. The value is held as a function, so it is
// built inside the loop, under the trace that names its row.
struct ConversionRow {
    const char* name;
    std::function<JsonValue()> make;
    // True for a number with any bit set, so NaN and -0.0 count as true while 0.0 does not. Texts
    // and containers give false, even the text "true".
    bool asBool;
    // Of the numeric accessors, this is the one that parses a text: it skips blanks and reads up
    // to the first character that is not a digit, so " \t42abc" gives 42. Results beyond int32
    // stop at its limits. The other numeric accessors give 0 for a text.
    int32_t asInt;
    int64_t asInt64;
    // An integer keeps its low 32 bits: -5 becomes 2^32 - 5 = 4294967291. The rows for doubles fit
    // a value first saturated to int64 and then cut to 32 bits: 1e19 becomes i64max, whose low
    // half is all ones (4294967295), and -1e30 becomes i64min, whose low half is 0.
    uint32_t asUInt;
    // Negative integers wrap around 2^64. A negative double goes by its int64 result: -2.7
    // truncates to -2 and gives u64max - 1, and -1e30 saturates to i64min and gives 2^63. A double
    // above int64 that still fits unsigned, such as 1e19, is kept whole.
    uint64_t asUInt64;
    double asDouble;
    // Integers print as their asUInt64() value, so -5 reads as "18446744073709551611", unlike in
    // the JSON writer, which keeps the sign. Doubles show six significant digits: 1234567.0 gives
    // "1.23457e+06". Null and containers give an empty text.
    std::string asString;
};

} // namespace

TEST(JsonValue, AccessorsConvertByKind) {
    // 2^64 does not fit in a uint64_t, so the rows write 2^64 - n as u64max - (n - 1): -300
    // becomes u64max - 299.
    constexpr uint64_t u64max = std::numeric_limits<uint64_t>::max();
    constexpr int64_t i64max = std::numeric_limits<int64_t>::max();
    constexpr int64_t i64min = std::numeric_limits<int64_t>::min();
    constexpr int32_t i32max = std::numeric_limits<int32_t>::max();
    constexpr int32_t i32min = std::numeric_limits<int32_t>::min();
    const std::vector<ConversionRow> rows = {
        {"null", [] { return JsonValue(); }, false, 0, 0, 0, 0, 0.0, ""},
        {"true", [] { return JsonValue(true); }, true, 1, 1, 1, 1, 1.0, "true"},
        {"false", [] { return JsonValue(false); }, false, 0, 0, 0, 0, 0.0, "false"},
        {"int8 -5", [] { return narrow(&JsonValue::setInt8, -5); }, true, -5, -5, 4294967291u,
         u64max - 4, -5.0, "18446744073709551611"},
        {"int16 -300",
         [] {
             JsonValue v;
             v.setInt16(-300);
             return v;
         },
         true, -300, -300, 4294966996u, u64max - 299, -300.0, "18446744073709551316"},
        {"uint8 200",
         [] {
             JsonValue v;
             v.setUInt8(200);
             return v;
         },
         true, 200, 200, 200, 200, 200.0, "200"},
        {"uint16 65535", [] { return assigned(uint16_t{65535}); }, true, 65535, 65535, 65535,
         65535, 65535.0, "65535"},
        {"int32 -5", [] { return assigned(int32_t{-5}); }, true, -5, -5, 4294967291u, u64max - 4,
         -5.0, "18446744073709551611"},
        {"int32 0", [] { return assigned(int32_t{0}); }, false, 0, 0, 0, 0, 0.0, "0"},
        {"int64 -1", [] { return assigned(int64_t{-1}); }, true, -1, -1, 4294967295u, u64max,
         -1.0, "18446744073709551615"},
        {"int64 2^32+5 keeps low 32 bits", [] { return assigned(int64_t{4294967301}); }, true, 5,
         4294967301, 5, 4294967301u, 4294967301.0, "4294967301"},
        {"uint32 max", [] { return assigned(uint32_t{4294967295u}); }, true, -1, 4294967295,
         4294967295u, 4294967295u, 4294967295.0, "4294967295"},
        {"uint64 max", [] { return assigned(u64max); }, true, -1, -1, 4294967295u, u64max,
         18446744073709551615.0, "18446744073709551615"},
        {"double 0.1", [] { return assigned(0.1); }, true, 0, 0, 0, 0, 0.1, "0.1"},
        {"double 0.0", [] { return assigned(0.0); }, false, 0, 0, 0, 0, 0.0, "0"},
        {"double -0.0 has a bit set", [] { return assigned(-0.0); }, true, 0, 0, 0, 0, -0.0,
         "-0"},
        {"double -2.7 truncates", [] { return assigned(-2.7); }, true, -2, -2, 4294967294u,
         u64max - 1, -2.7, "-2.7"},
        {"double 3e9 above int32", [] { return assigned(3e9); }, true, i32max, 3000000000,
         3000000000u, 3000000000u, 3e9, "3e+09"},
        {"double 1e19 above int64", [] { return assigned(1e19); }, true, i32max, i64max,
         4294967295u, 10000000000000000000u, 1e19, "1e+19"},
        {"double -1e30 saturates", [] { return assigned(-1e30); }, true, i32min, i64min, 0,
         uint64_t{1} << 63, -1e30, "-1e+30"},
        {"double NaN", [] { return assigned(std::nan("")); }, true, 0, 0, 0, 0, std::nan(""),
         "nan"},
        {"double 1234567", [] { return assigned(1234567.0); }, true, 1234567, 1234567, 1234567,
         1234567, 1234567.0, "1.23457e+06"},
        {"text with blanks and digits", [] { return JsonValue(" \t42abc"); }, false, 42, 0, 0, 0,
         0.0, " \t42abc"},
        {"text reading true", [] { return JsonValue("true"); }, false, 0, 0, 0, 0, 0.0, "true"},
        {"negative text", [] { return JsonValue("-17"); }, false, -17, 0, 0, 0, 0.0, "-17"},
        {"text without digits", [] { return JsonValue("x1"); }, false, 0, 0, 0, 0, 0.0, "x1"},
        {"text above int32 saturates", [] { return JsonValue("99999999999"); }, false, i32max, 0,
         0, 0, 0.0, "99999999999"},
        {"object", [] { return JsonValue(JsonObject{{"a", JsonValue(true)}}); }, false, 0, 0, 0,
         0, 0.0, ""},
        {"array", [] { return JsonValue(JsonArray{JsonValue(true)}); }, false, 0, 0, 0, 0, 0.0,
         ""},
    };
    for (const ConversionRow& row : rows) {
        SCOPED_TRACE(row.name);
        const JsonValue value = row.make();
        EXPECT_EQ(row.asBool, value.asBool());
        EXPECT_EQ(row.asInt, value.asInt());
        EXPECT_EQ(row.asInt64, value.asInt64());
        EXPECT_EQ(row.asUInt, value.asUInt());
        EXPECT_EQ(row.asUInt64, value.asUInt64());
        // NaN is unequal to itself, so EXPECT_EQ would fail even on the right result. EXPECT_EQ
        // also takes -0.0 and 0.0 as equal; the sign of -0.0 is held by the "-0" text instead.
        if (std::isnan(row.asDouble))
            EXPECT_TRUE(std::isnan(value.asDouble()));
        else
            EXPECT_EQ(row.asDouble, value.asDouble());
        EXPECT_EQ(row.asString, value.asString());
    }
}

// The stored type follows the C++ type of the argument, not its size: the number 1 ends up as
// int32, int64, uint16, uint32 or uint64 depending on how it is passed. A short is widened to
// int32 and a float to double. The size_t row relies on a platform where size_t has 64 bits.
TEST(JsonValue, ConstructorsAndAssignmentsStoreTheirTypes) {
    struct Row {
        const char* name;
        JsonValue value;
        JsonType type;
    };
    const Row rows[] = {
        {"default", JsonValue(), kJsonNull},
        {"bool", JsonValue(false), kJsonBool},
        {"char pointer", JsonValue("x"), kJsonString},
        {"text", JsonValue(std::string("x")), kJsonString},
        {"object", JsonValue(JsonObject()), kJsonObject},
        {"array", JsonValue(JsonArray()), kJsonArray},
        {"= int32", assigned(int32_t{1}), kJsonInt32},
        {"= short assigns as int32", assigned(short{1}), kJsonInt32},
        {"= int64", assigned(int64_t{1}), kJsonInt64},
        {"= uint16", assigned(uint16_t{1}), kJsonUInt16},
        {"= uint32", assigned(1u), kJsonUInt32},
        {"= uint64", assigned(uint64_t{1}), kJsonUInt64},
        {"= size_t", assigned(size_t{1}), kJsonUInt64},
        {"= double", assigned(1.0), kJsonDouble},
        {"= float", assigned(1.0f), kJsonDouble},
        {"= bool", assigned(true), kJsonBool},
        {"= char pointer", assigned("x"), kJsonString},
        {"= null char pointer", assigned(static_cast<const char*>(nullptr)), kJsonString},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.type, row.value.type());
    }
    // A null char pointer becomes an empty text rather than a JSON null. The table checks the
    // type, this line the content.
    EXPECT_EQ("", assigned(static_cast<const char*>(nullptr)).asString());
}

// kJsonNumber is a question that matches any numeric width, while type() still gives the exact
// one. Booleans do not count as numbers, nor does a text made of digits such as "1".
TEST(JsonValue, IsNumberCoversEveryNumericWidthOnly) {
    JsonValue value;
    EXPECT_TRUE(value.is(kJsonNull));
    EXPECT_TRUE(value.isNull());
    EXPECT_TRUE(value.isNot(kJsonNumber));
    // One value passes through the three setters in turn, so each setter must also replace the
    // type that the one before it left.
    for (JsonType type : {kJsonInt8, kJsonInt16, kJsonUInt8}) {
        if (type == kJsonInt8)
            value.setInt8(1);
        else if (type == kJsonInt16)
            value.setInt16(1);
        else
            value.setUInt8(1);
        EXPECT_EQ(type, value.type());
        EXPECT_TRUE(value.is(kJsonNumber)) << type;
    }
    for (const JsonValue& number : {assigned(int32_t{1}), assigned(int64_t{1}),
                                    assigned(uint16_t{1}), assigned(1u), assigned(uint64_t{1}),
                                    assigned(1.5)}) {
        EXPECT_TRUE(number.is(kJsonNumber)) << number.type();
        EXPECT_TRUE(number.is(number.type()));
        EXPECT_FALSE(number.isNull());
    }
    for (const JsonValue& other : {JsonValue(true), JsonValue("1"), JsonValue(JsonObject()),
                                   JsonValue(JsonArray()), JsonValue()}) {
        EXPECT_FALSE(other.is(kJsonNumber)) << other.type();
        EXPECT_TRUE(other.isNot(kJsonNumber));
    }
}

TEST(JsonValue, EachAssignmentReplacesTheEarlierContent) {
    JsonValue value;
    value = int32_t{7};
    // The integer 7 must be gone: asInt() now comes from parsing the text and gives 12, and
    // asInt64() gives 0 because it does not parse texts.
    value = " 12 apples";
    EXPECT_EQ(kJsonString, value.type());
    EXPECT_EQ(12, value.asInt());
    EXPECT_EQ(" 12 apples", value.asString());
    EXPECT_EQ(0, value.asInt64());

    // An array replaced by a number must leave no elements behind, so asArray() on the double
    // gives an empty list and not ["a"].
    value = JsonArray{JsonValue("a")};
    value = 2.5;
    EXPECT_EQ(kJsonDouble, value.type());
    EXPECT_TRUE(value.asArray().empty());

    value.clear();
    EXPECT_TRUE(value.isNull());
    EXPECT_EQ("null", jsonText(value));
}

TEST(JsonValue, CopiesAreDeepAndIndependent) {
    JsonObject inner{{"n", assigned(int32_t{1})}};
    JsonValue original(JsonObject{{"inner", JsonValue(inner)}, {"list", JsonValue(JsonArray{JsonValue("x")})}});
    JsonValue copy(original);
    JsonValue assignedCopy;
    assignedCopy = original;

    // Changes a separate JsonObject and assigns it back, so it is the original that changes. If
    // the copies taken above shared nodes with it, they would show "replaced" as well.
    JsonObject changed = original.asObject();
    changed["inner"] = "replaced";
    original = changed;

    EXPECT_EQ("{\"inner\":\"replaced\",\"list\":[\"x\"]}", jsonText(original));
    EXPECT_EQ("{\"inner\":{\"n\":1},\"list\":[\"x\"]}", jsonText(copy));
    EXPECT_EQ(jsonText(copy), jsonText(assignedCopy));

    JsonValue other;
    other.copyFrom(copy);
    EXPECT_EQ(jsonText(copy), jsonText(other));
}

TEST(JsonValue, AssigningFromInsideItselfIsSafe) {
    JsonValue value(JsonArray{JsonValue(JsonArray{JsonValue("deep")}), JsonValue("x")});
    // An assignment that released its own content before reading the source would have nothing
    // left to copy here.
    value = value;
    EXPECT_EQ("[[\"deep\"],\"x\"]", jsonText(value));

    // A value owned by the tree it replaces.
    JsonObject tree{{"child", JsonValue(JsonArray{JsonValue("kept")})}};
    JsonValue& child = tree["child"];
    // The right side copies child into a new array before the assignment replaces the value that
    // child refers to. The old content thus ends up one level deeper: ["kept"] becomes
    // [["kept"],"more"].
    tree["child"] = JsonValue(JsonArray{JsonValue(child), JsonValue("more")});
    EXPECT_EQ("{\"child\":[[\"kept\"],\"more\"]}", jsonText(JsonValue(tree)));

    JsonValue holder(JsonObject{{"k", JsonValue(JsonArray{JsonValue("v")})}});
    JsonValue moved = std::move(holder);
    // Moving normally leaves the source null, as holder shows below, so a self-move has to be told
    // apart or the content would be lost.
    moved = std::move(moved);
    EXPECT_EQ("{\"k\":[\"v\"]}", jsonText(moved));
    EXPECT_TRUE(holder.isNull());
}

// Indexing inserts, as with std::map: merely reading an absent key adds it with a null value and
// the size becomes 1. To ask for a key without adding it, use find(), which gives end() when it is
// absent.
TEST(JsonValue, ObjectIndexingAnAbsentKeyInsertsNull) {
    JsonObject object;
    EXPECT_EQ("null", jsonText(object["missing"]));
    EXPECT_EQ(1u, object.size());
    EXPECT_EQ(object.end(), object.find("other"));
}

// 200000 levels on a stack of 256 KiB leave about 1.3 bytes per level (262144 / 200000), so a
// destructor, clear() or move that called itself once per level would overflow the stack.
TEST(JsonValue, DestroyingADeepValueDoesNotRecurse) {
    constexpr int kDepth = 200000;
    jsontest::runOnBoundedStack(256 * 1024, [] {
        JsonValue deep;
        // Builds from the inside out, alternating arrays and objects so that teardown has to cross
        // both kinds. Each level also holds a second entry, so it is not a plain chain of single
        // children. The moves matter: copying deep at each step would repeat the whole tree so
        // far.
        for (int i = 0; i < kDepth; ++i) {
            JsonValue level;
            if (i % 2 == 0) {
                JsonArray array;
                array.push_back(std::move(deep));
                array.push_back(JsonValue("sibling"));
                level = std::move(array);
            } else {
                JsonObject object;
                object["next"] = std::move(deep);
                object["n"] = int32_t{i};
                level = std::move(object);
            }
            deep = std::move(level);
        }
        // Tears the tree down at a known point, so that the result can be checked before the block
        // ends.
        deep.clear();
        EXPECT_TRUE(deep.isNull());

        // The wide counterpart: 1000 small nested arrays, destroyed when wideValue leaves its
        // scope. There is nothing to compare; reaching the end without a crash is the result.
        JsonArray wide(1000, JsonValue(JsonArray{JsonValue(JsonObject{{"a", JsonValue("b")}})}));
        JsonValue wideValue(std::move(wide));
    });
}

// Doubles carry six decimals, so 2.0 is written as 2.000000 and 0.1234567 is rounded to 0.123457.
// NaN and infinity have no JSON form and become null, so they do not survive being written and
// read.
TEST(JsonWriter, WritesEachTypeCompactly) {
    JsonValue int8;
    int8.setInt8(-1);
    JsonValue uint8;
    uint8.setUInt8(255);
    JsonValue descending;
    {
        // Inserted as z, b, B, "a b" and the empty key, but expected back as the empty key, B, "a
        // b", b, z. Keys compare by byte, so 'B' (0x42) comes before 'a' (0x61).
        JsonObject object;
        object["z"] = int32_t{1};
        object["b"] = true;
        object["B"] = JsonValue();
        object["a b"] = "t";
        object[""] = JsonArray();
        descending = object;
    }
    struct Row {
        const char* name;
        JsonValue value;
        std::string json;
    };
    const Row rows[] = {
        {"null", JsonValue(), "null"},
        {"true", JsonValue(true), "true"},
        {"false", JsonValue(false), "false"},
        {"int8", int8, "-1"},
        {"uint8", uint8, "255"},
        {"int32", assigned(int32_t{-5}), "-5"},
        {"int64 min", assigned(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {"uint64 max", assigned(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {"double 2", assigned(2.0), "2.000000"},
        {"double 1.5", assigned(1.5), "1.500000"},
        {"double -0.25", assigned(-0.25), "-0.250000"},
        {"double rounds to six decimals", assigned(0.1234567), "0.123457"},
        {"double 1e20", assigned(1e20), "100000000000000000000.000000"},
        {"NaN is not JSON", assigned(std::nan("")), "null"},
        {"infinity is not JSON", assigned(-HUGE_VAL), "null"},
        {"text", JsonValue("hi"), "\"hi\""},
        {"empty text", JsonValue(""), "\"\""},
        {"empty object", JsonValue(JsonObject()), "{}"},
        {"empty array", JsonValue(JsonArray()), "[]"},
        {"keys in ascending byte order", descending,
         "{\"\":[],\"B\":null,\"a b\":\"t\",\"b\":true,\"z\":1}"},
        {"nested", JsonValue(JsonArray{JsonValue(JsonArray()), JsonValue(JsonObject()),
                                       JsonValue(JsonObject{{"k", JsonValue("v")}}), assigned(3u)}),
         "[[],{},{\"k\":\"v\"},3]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.json, jsonText(row.value));
    }
}

// A toJson() that appended would leave "previoustrue" here.
TEST(JsonWriter, ToJsonReplacesTheOutputText) {
    std::string out = "previous";
    EXPECT_TRUE(JsonValue(true).toJson(out));
    EXPECT_EQ("true", out);
}

TEST(JsonWriter, QuotingKeepsTheTextValidJson) {
    struct Row {
        const char* name;
        std::string text;
        std::string written;
    };
    const Row rows[] = {
        {"plain", "abc", "\"abc\""},
        {"bare quote is escaped", "a\"b", "\"a\\\"b\""},
        {"backslash before a quote", "a\\\"b", "\"a\\\\\\\"b\""},
        {"two backslashes before a quote", "a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"backslash sequence", "a\\nb", "\"a\\\\nb\""},
        {"lone trailing backslash", "a\\", "\"a\\\\\""},
        {"two trailing backslashes", "a\\\\", "\"a\\\\\\\\\""},
        {"named control characters", "\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {"other control characters", std::string("\x01\x1f\0", 3), "\"\\u0001\\u001f\\u0000\""},
        {"non-ASCII and DEL unchanged", "\xc3\xa9\x7f\xff", "\"\xc3\xa9\x7f\xff\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // quoteJsonString() overwrites its argument and adds the outer quotes, so it gets a copy;
        // row.text is needed again to check that the writer gives the same result.
        std::string quoted = row.text;
        quoteJsonString(quoted);
        EXPECT_EQ(row.written, quoted);
        EXPECT_EQ(row.written, jsonText(JsonValue(row.text)));
    }
}

// The key has four characters: a, backslash, quote and newline. Written, the last three take two
// characters each, so seven stand between the quotes.
TEST(JsonWriter, KeysAreQuotedLikeTexts) {
    JsonObject object;
    object["a\\\"\n"] = "v\\";
    EXPECT_EQ("{\"a\\\\\\\"\\n\":\"v\\\\\"}", jsonText(JsonValue(object)));
}
