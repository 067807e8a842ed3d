/*
 * Checks how JSON text becomes a JsonValue through RapidJSON: which number type is chosen, what is
 * refused, how deep nesting may go, and whether written values read back the same. A typical path
 * runs from text through parseJsonWithRapidJson() to a JsonValue, through jsonText() to text
 * again, and back into a parser. RapidJSON's own Document serves as an independent reference in
 * some tests, and parseJson() is held to the same results where both readers must agree.
 */
#include "common/RapidJsonReader.h"

#include "common/JsonReader.h"
#include "tests/json/JsonTestSupport.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <string>
#include <vector>

using namespace orvo;

// A whole number takes the first of int32, uint32, int64 and uint64 that holds it, and double
// beyond those: 2147483648 is one above int32 and becomes uint32, while 4294967296 becomes int64.
// A decimal point or exponent makes a double even when the value is whole, as in 1e2. Of a
// repeated key, the last value stays.
TEST(RapidJsonReader, IntegersTakeTheNarrowestFittingType) {
    struct Row {
        const char* text;
        JsonType type;
        std::string json;
    };
    const Row rows[] = {
        {"2147483647", kJsonInt32, "2147483647"},
        {"-2147483648", kJsonInt32, "-2147483648"},
        {"2147483648", kJsonUInt32, "2147483648"},
        {"4294967295", kJsonUInt32, "4294967295"},
        {"4294967296", kJsonInt64, "4294967296"},
        {"-2147483649", kJsonInt64, "-2147483649"},
        {"9223372036854775807", kJsonInt64, "9223372036854775807"},
        {"9223372036854775808", kJsonUInt64, "9223372036854775808"},
        {"18446744073709551615", kJsonUInt64, "18446744073709551615"},
        {"18446744073709551616", kJsonDouble, "18446744073709551616.000000"},
        {"1.0", kJsonDouble, "1.000000"},
        {"1e2", kJsonDouble, "100.000000"},
        {" true ", kJsonBool, "true"},
        {"null", kJsonNull, "null"},
        {"\"a\\u0000b\"", kJsonString, "\"a\\u0000b\""},
        {"[1,\"x\",{}]", kJsonArray, "[1,\"x\",{}]"},
        {"{\"b\":1,\"a\":[true],\"b\":2}", kJsonObject, "{\"a\":[true],\"b\":2}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        JsonValue value;
        ASSERT_TRUE(parseJsonWithRapidJson(row.text, value));
        EXPECT_EQ(row.type, value.type());
        EXPECT_EQ(row.json, jsonText(value));
    }
    // The expected text is given its length of 3, since a plain literal would end at the zero
    // character and lose the b.
    JsonValue text;
    ASSERT_TRUE(parseJsonWithRapidJson("\"a\\u0000b\"", text));
    EXPECT_EQ(std::string("a\0b", 3), text.asString());
}

TEST(RapidJsonReader, RefusesAnythingButOneStrictValueSilently) {
    // The explicit lengths keep the zero bytes in the text. Without the 15, the string would end
    // after {"a":1}, which is a complete value and would be accepted.
    const std::vector<std::string> refused = {
        "",
        "   ",
        "{\"a\":1} {\"b\":2}",
        "{\"a\":1} x",
        std::string("{\"a\":1}\0{\"b\":2}", 15),
        std::string("{}\0", 3),
        "[1,]",
        "{\"a\":1,}",
        "[1e3",
        "TRUE",
        "{1:2}",
        "012",
        "\"unterminated",
        std::string("\"a\0b\"", 5),
        "\"\\x\"",
        "\"\\ud83d\"",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        // Starts with content so that the check below proves a refusal resets the output to null
        // instead of leaving the old value.
        JsonValue value = "previous";
        testing::internal::CaptureStdout();
        EXPECT_FALSE(parseJsonWithRapidJson(text, value));
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        EXPECT_TRUE(value.isNull());
    }
    JsonValue value;
    // Blanks and line ends around the single value are allowed.
    EXPECT_TRUE(parseJsonWithRapidJson(" \r\n\t{\"a\":1} \n", value));
}

TEST(RapidJsonReader, NestingStopsAtTheDepthLimit) {
    std::string atLimit(kMaxJsonDepth, '[');
    atLimit += std::string(kMaxJsonDepth, ']');
    JsonValue value;
    EXPECT_TRUE(parseJsonWithRapidJson(atLimit, value));

    // One object around the brackets makes kMaxJsonDepth + 1 levels, the first depth to be
    // refused.
    std::string tooDeep = "{\"a\":" + atLimit + "}";
    EXPECT_FALSE(parseJsonWithRapidJson(tooDeep, value));
    EXPECT_TRUE(value.isNull());

    // RapidJSON itself accepts this depth, so the refusal below comes from fromRapidJsonValue().
    // The member "a" is back at the limit and converts, which shows that depth is counted from the
    // value passed in and not from the document's root.
    rapidjson::Document document;
    document.Parse(tooDeep.c_str());
    ASSERT_FALSE(document.HasParseError());
    value = "previous";
    EXPECT_FALSE(fromRapidJsonValue(document, value));
    EXPECT_TRUE(value.isNull());
    EXPECT_TRUE(fromRapidJsonValue(document["a"], value));
}

// Texts decoded by RapidJSON, written by toJson and read back by RapidJSON, come back the same.
TEST(RapidJsonReader, WrittenTextsReadBackToTheSameValue) {
    const std::vector<std::string> texts = {
        "{\"path\":\"C:\\\\dir\\\\file\",\"end\":\"ends in \\\\\"}",
        "[\"quote after backslash \\\\\\\" here\", \"\\\\\\\\\\\\\"]",
        "{\"k\\\\ey\\\"\":\"v\"}",
        "{\"say\":\"he said \\\"hi\\\"\",\"q\":\"\\\"\",\"k\\\"\":\"\\\"\\\"\"}",
        "[\"line\\nnext\\r\\ttab\\b\\f\",\"\\u0001\\u001f\\u0000\\u007f\"]",
        "{\"utf8\":\"\\u00e9\\u4e2d\\ud83d\\ude00\",\"raw\":\"\xc3\xa9\xe4\xb8\xad\"}",
        "[1,-2,3.5,true,false,null,{},[],{\"nested\":[{\"a\":\"b\"}]}]",
    };
    // Compares parsed documents, not texts, because the written form may differ: keys come out
    // sorted and 3.5 becomes 3.500000. RapidJSON's == ignores the order of members. A failed
    // ASSERT leaves only this lambda, so the remaining texts still run.
    auto roundTrip = [](const std::string& text) {
        SCOPED_TRACE(text);
        rapidjson::Document original;
        original.Parse(text.data(), text.size());
        ASSERT_FALSE(original.HasParseError());
        JsonValue value;
        ASSERT_TRUE(parseJsonWithRapidJson(text, value));
        const std::string written = jsonText(value);
        rapidjson::Document reread;
        reread.Parse(written.data(), written.size());
        ASSERT_FALSE(reread.HasParseError()) << written;
        EXPECT_TRUE(original == reread) << written;
    };
    for (const std::string& text : texts)
        roundTrip(text);
}

// The own reader decodes the writer's output as the strict reader decoded the input.
TEST(RapidJsonReader, OwnReaderReadsBackWhatTheStrictReaderDecoded) {
    JsonValue value;
    ASSERT_TRUE(parseJsonWithRapidJson("[\"C:\\\\dir\\\\\",\"tab\\there\"]", value));
    JsonValue reread;
    ASSERT_TRUE(parseJson(jsonText(value), reread));
    const JsonArray elements = reread.asArray();
    ASSERT_EQ(2u, elements.size());
    EXPECT_EQ("C:\\dir\\", elements[0].asString());
    EXPECT_EQ("tab\there", elements[1].asString());
}

// Thousands of objects whose members come out of key order, nest containers, repeat a key and
// carry long keys and texts: both readers keep every entry, in key order, the last of a repeated
// key, and a copy writes the same.
TEST(RapidJsonReader, BothReadersKeepEveryEntryOfALargeNestedDocument) {
    constexpr int kObjects = 3000;
    constexpr int kWideMembers = 100;
    std::string text = "[";
    std::string expected = "[";
    // Each round adds the same object to both strings, unsorted to text and in key order to
    // expected. For i = 7, text holds z as -1 first and as 7 last, and expected has just the 7.
    for (int i = 0; i < kObjects; ++i) {
        const std::string n = std::to_string(i);
        text += "{\"z\":-1,\"a key of twenty bytes\":[{\"b\":\"t\",\"a\":[" + n +
                "]},\"x\"],\"m\":{\"y\":1,\"x\":{}},\"a\":\"a text of 16 byte\",\"z\":" + n + "},";
        expected += "{\"a\":\"a text of 16 byte\",\"a key of twenty bytes\":[{\"a\":[" + n +
                    "],\"b\":\"t\"},\"x\"],\"m\":{\"x\":{},\"y\":1},\"z\":" + n + "},";
    }
    // The last object gets its keys from k1099 down to k1000 in text and upwards in expected.
    // Adding 1000 gives all of them four digits, so byte order matches number order; without it
    // k10 would sort before k9.
    text += "{";
    expected += "{";
    for (int i = kWideMembers - 1; i >= 0; --i)
        text += "\"k" + std::to_string(1000 + i) + "\":" + std::to_string(i) + (i > 0 ? "," : "");
    for (int i = 0; i < kWideMembers; ++i)
        expected += "\"k" + std::to_string(1000 + i) + "\":" + std::to_string(i) + (i + 1 < kWideMembers ? "," : "");
    text += "}]";
    expected += "}]";
    for (const auto& [name, read] : jsontest::readers()) {
        SCOPED_TRACE(name);
        JsonValue value;
        ASSERT_TRUE(read(text, value));
        EXPECT_EQ(expected, jsonText(value));
        // A copy of the value, and further down a value rebuilt from its elements, must write the
        // same text as the value itself.
        EXPECT_EQ(expected, jsonText(JsonValue(value)));
        const JsonArray elements = value.asArray();
        ASSERT_EQ(static_cast<size_t>(kObjects + 1), elements.size());
        EXPECT_EQ(static_cast<size_t>(kWideMembers), elements.back().asObject().size());
        EXPECT_EQ(expected, jsonText(JsonValue(elements)));
    }
}

// Doubles written with all their integer digits read back as the same double.
TEST(RapidJsonReader, WrittenDoublesReadBackExactly) {
    // All of these are whole numbers beyond the uint64 range, so six decimals lose nothing: 1e308
    // is written with 309 digits before the point. A small number such as 1.5e-300 would be
    // written as 0.000000 and could not come back.
    for (const double number : {1e308, 1.7976931348623157e308, 18446744073709551616.0, 1e22 + 1e6,
                                123456789012345678901234567890.0, -4.5e300}) {
        SCOPED_TRACE(number);
        JsonValue value;
        value = number;
        JsonValue back;
        ASSERT_TRUE(parseJsonWithRapidJson(jsonText(value), back));
        EXPECT_EQ(kJsonDouble, back.type());
        EXPECT_EQ(number, back.asDouble());
    }
}

// Zeros with far exponents and numbers at the edges of the range, as a hostile peer sends them.
TEST(RapidJsonReader, NumbersAtTheEdgesReadAsTheNearestDouble) {
    // Out-of-range numbers are accepted, not refused: 1e-400 underflows to 0.0, and 1.8e308, just
    // above the largest double, reads as infinity.
    const struct {
        const char* text;
        double number;
    } rows[] = {
        {"0e-320", 0.0},
        {"-0.0e-400", -0.0},
        {"1e-400", 0.0},
        {"1.5e-300", 1.5e-300},
        {"1.8e308", HUGE_VAL},
        {"2.2250738585072014e-308", 2.2250738585072014e-308},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        JsonValue value;
        ASSERT_TRUE(parseJsonWithRapidJson(row.text, value));
        EXPECT_EQ(kJsonDouble, value.type());
        EXPECT_EQ(row.number, value.asDouble());
        // 0.0 and -0.0 compare equal, so the sign needs its own check; -0.0e-400 must stay
        // negative.
        EXPECT_EQ(std::signbit(row.number), std::signbit(value.asDouble()));
    }
}
