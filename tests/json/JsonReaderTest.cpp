/*
 * Pins down how the lenient parseJson behaves, so that a change in what it accepts, keeps or
 * prints shows up. The first table pairs each input with the verdict, the value left behind and
 * the text on standard output, which parseCapturing gathers in one call; later tables cover number
 * types and string escapes. Other tests call the helpers directly, where the position left behind
 * matters as much as the verdict. The last one probes both sides of the nesting limit.
 */
#include "common/JsonReader.h"

#include "tests/json/JsonTestSupport.h"
#include "tests/support/TextOccurrences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvo;

namespace {

struct ParseResult {
    bool ok;
    JsonValue value;
    std::string printed;
};

ParseResult parseCapturing(const std::string& text) {
    ParseResult result;
    testing::internal::CaptureStdout();
    // The printed text is part of what the tests compare, so the capture encloses this call alone.
    // value is returned on failure too, as it may hold what was read before the error.
    result.ok = parseJson(text, result.value);
    result.printed = testing::internal::GetCapturedStdout();
    return result;
}

// depth arrays, or depth objects of one member "k" around the number 0.
std::string nested(char open, int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open == '[' ? "[" : "{\"k\":";
    // An innermost array may stay empty, but a member needs a value: depth 2 gives [[]] or
    // {"k":{"k":0}}.
    if (open == '{')
        text += '0';
    const char close = open == '[' ? ']' : '}';
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

} // namespace

TEST(JsonReader, ReadsAndRefusesLikeTheLenientReader) {
    struct Row {
        std::string text;
        bool ok;
        std::string json;    // what out holds afterwards
        std::string printed; // standard output, no line breaks
    };
    // At the top level whatever follows the value is ignored, so 1e reads as 1 with the e left
    // over; in [1e] that e is no delimiter and the array fails. A failed array or object keeps
    // what it read so far but not the failed element: [[1,x],2] leaves [], and both levels print,
    // hence the doubled message. Numbers and true serve as keys through their text; null, arrays
    // and objects give the empty key, so the values 2, 3 and 4 collide and the last, 4, stays.
    const std::vector<Row> rows = {
        {"12abc", true, "12", ""},
        {"-x", false, "null", "Invalid JSON number"},
        {"-", false, "null", "Invalid JSON number"},
        {"-.", true, "0.000000", ""},
        {"[-.5,0.]", true, "[-0.500000,0.000000]", ""},
        {"+1", false, "null", ""},
        {"", false, "null", ""},
        {" \t\r\n", false, "null", ""},
        {"]", false, "null", ""},
        {"007", true, "7", ""},
        {"-0.5", true, "-0.500000", ""},
        {"1.2.3", true, "1.200000", ""},
        {"1e3", true, "1000.000000", ""},
        {"1.5e3", true, "1500.000000", ""},
        {"1.5E-2", true, "0.015000", ""},
        {"2e+2", true, "200.000000", ""},
        {"[1e3]", true, "[1000.000000]", ""},
        {"1e", true, "1", ""},
        {"[1e]", false, "[1]", "Invalid JSON array"},
        {"1e999", true, "null", ""}, // infinity, which the writer shows as null
        {"1e-999", true, "0.000000", ""},
        {"\"x\" and more", true, "\"x\"", ""},
        {"TRUE", true, "true", ""},
        {"True", true, "true", ""},
        {"faLSE", true, "false", ""},
        {"NuLL", true, "null", ""},
        {"truex", true, "true", ""},
        {"tru", false, "null", "Invalid JSON bool"},
        {"fals", false, "null", "Invalid JSON bool"},
        {"nul", false, "null", "Invalid JSON null"},
        {"nulL", true, "null", ""},
        {"[]", true, "[]", ""},
        {"[ ]", true, "[]", ""},
        {"{}", true, "{}", ""},
        {"{ \n}", true, "{}", ""},
        {"[1,]", true, "[1]", ""},
        {"[ 1 , 2 ]", true, "[1,2]", ""},
        {"[1,2,x]", false, "[1,2]", "Invalid JSON array"},
        {"[1,2", false, "[1,2]", "Invalid JSON delimiterInvalid JSON array"},
        {"[1,", false, "[1]", ""},
        {"[1 2]", false, "[1]", "Invalid JSON array"},
        {"[[1,x],2]", false, "[]", "Invalid JSON arrayInvalid JSON array"},
        {"[", false, "[]", "Invalid JSON array"},
        {"{", false, "{}", "Invalid JSON object"},
        {"{\"a\":1,}", true, "{\"a\":1}", ""},
        {"{\"a\":1,\"a\":2}", true, "{\"a\":2}", ""},
        {"{1:2}", true, "{\"1\":2}", ""},
        {"{true:1,null:2,[1]:3,{}:4}", true, "{\"\":4,\"true\":1}", ""},
        {"{\"a\" 1}", false, "{}", "Invalid JSON object"},
        {"{\"a\":}", false, "{}", "Invalid JSON object"},
        {"{\"a\":1 \"b\":2}", false, "{\"a\":1}", "Invalid JSON object"},
        {"{\"a\":1,\"b\":[1,x]}", false, "{\"a\":1}", "Invalid JSON arrayInvalid JSON object"},
        {"{\"a\":", false, "{}", "Invalid JSON object"},
        {"\"abc", false, "null", "Invalid JSON string"},
        {"\"", false, "null", "Invalid JSON string"},
        {"\"a\\\"b\"", true, "\"a\\\"b\"", ""},
        {"\"a\\\"", false, "null", "Invalid JSON string"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("input: " + row.text);
        const ParseResult result = parseCapturing(row.text);
        EXPECT_EQ(row.ok, result.ok);
        EXPECT_EQ(row.json, jsonText(result.value));
        EXPECT_EQ(row.printed, result.printed);
    }
}

TEST(JsonReader, NumbersTakeTheWidthTheyNeed) {
    struct Row {
        const char* text;
        JsonType type;
        std::string asString;
    };
    // 9223372036854775808 is one above the largest signed value and moves to unsigned;
    // 18446744073709551616 is one above the largest unsigned value and becomes a double. A
    // fraction or an exponent makes a double whatever the size, as 5e0 shows.
    const Row rows[] = {
        {"5", kJsonInt64, "5"},
        {"-9223372036854775808", kJsonInt64, "9223372036854775808"},
        {"9223372036854775808", kJsonUInt64, "9223372036854775808"},
        {"18446744073709551615", kJsonUInt64, "18446744073709551615"},
        {"18446744073709551616", kJsonDouble, "1.84467e+19"},
        {"-9223372036854775809", kJsonDouble, "-9.22337e+18"},
        {"0.5", kJsonDouble, "0.5"},
        {"5e0", kJsonDouble, "5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        JsonValue value;
        ASSERT_TRUE(parseJson(row.text, value));
        EXPECT_EQ(row.type, value.type());
        EXPECT_EQ(row.asString, value.asString());
    }
}

TEST(JsonReader, DecodesEveryEscape) {
    struct Row {
        const char* name;
        std::string quoted;
        std::string decoded;
    };
    const std::string replacement = "\xef\xbf\xbd";
    // A surrogate pair is joined as 0x10000 plus ten bits of each half: d83d gives 0x3d, shifted
    // to 0xf400, and de00 gives 0x200, together 0x1f600, four bytes in UTF-8. An escape short of
    // four hex digits gives one replacement character, and its digits stay as plain text. Strings
    // holding a NUL are built with an explicit length, since a plain literal would end there.
    const std::vector<Row> rows = {
        {"two-byte", "\"\\u00e9\"", "\xc3\xa9"},
        {"three-byte, upper case", "\"\\u20AC\"", "\xe2\x82\xac"},
        {"one-byte", "\"\\u0041b\"", "Ab"},
        {"surrogate pair", "\"\\ud83d\\ude00\"", "\xf0\x9f\x98\x80"},
        {"highest pair", "\"\\uDBFF\\uDFFF\"", "\xf4\x8f\xbf\xbf"},
        {"lone low half", "\"\\udc00\"", "\xed\xb0\x80"},
        {"high half before text", "\"\\ud83dx\"", replacement + "x"},
        {"high half at the end", "\"\\ud83d\"", replacement},
        {"high half, short second", "\"\\ud83d\\u12\"", replacement + replacement + "12"},
        {"high half, unchecked second", "\"\\ud800\\u0041\"", "\xf0\x90\x81\x81"},
        {"short escape", "\"\\u12\"", replacement + "12"},
        {"not hexadecimal", "\"\\uzzzz\"", replacement + "zzzz"},
        {"escaped NUL", "\"\\u0000x\"", std::string("\0x", 2)},
        {"one-letter escapes", "\"\\n\\t\\r\\b\\f\\/\\\"\"", "\n\t\r\b\f/\""},
        {"unknown escapes keep their character", "\"\\q\\'\\ \"", "q' "},
        {"doubled backslash", "\"a\\\\b\"", "a\\b"},
        {"doubled backslash before a quote", "\"a\\\\\"", "a\\"},
        {"raw NUL ends the text", std::string("\"ab\0cd\"", 7), "ab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        JsonValue value;
        ASSERT_TRUE(parseJson(row.quoted, value));
        EXPECT_EQ(kJsonString, value.type());
        EXPECT_EQ(row.decoded, value.asString());
    }
}

TEST(JsonReader, UnescapeReportsWhatItHadToDropOrReplace) {
    // Starts filled, so the first call shows that out is replaced, not appended to.
    std::string out = "stale";
    EXPECT_TRUE(unescapeJsonString("", out));
    EXPECT_EQ("", out);
    // A false result still leaves the usable part in out: the lone backslash is dropped and ab
    // stays.
    EXPECT_FALSE(unescapeJsonString("ab\\", out));
    EXPECT_EQ("ab", out);
    EXPECT_FALSE(unescapeJsonString(std::string("a\\\0b", 4), out));
    EXPECT_EQ("a", out);
    EXPECT_FALSE(unescapeJsonString("\\u12", out));
    // An unknown escape does not count as a loss: it keeps its character and the result stays
    // true.
    EXPECT_TRUE(unescapeJsonString("\\u0041\\q", out));
    EXPECT_EQ("Aq", out);

    uint32_t value = 0;
    // Starts past the x; four digits of either case move pos from 1 to 5.
    size_t pos = 1;
    EXPECT_TRUE(readHex4("xBeEf", pos, value));
    EXPECT_EQ(0xBEEFu, value);
    EXPECT_EQ(5u, pos);
    // The assignment sets pos back from 5 and yields pos itself, so the call can still write to
    // it. Three digits are too few, and a failure must leave pos where it was.
    EXPECT_FALSE(readHex4("xBeE", pos = 1, value));
    EXPECT_EQ(1u, pos);
}

TEST(JsonReader, DelimiterAndWhitespaceHelpers) {
    size_t pos = 0;
    skipJsonWhitespace(" \t\r\n x", pos);
    EXPECT_EQ(5u, pos);

    char c = 0;
    pos = 0;
    // The comma is at index 2; the blanks behind it are consumed too, so pos ends at the 1, index
    // 5.
    EXPECT_TRUE(readJsonDelimiter("  ,  1", pos, c));
    EXPECT_EQ(',', c);
    EXPECT_EQ(5u, pos);

    testing::internal::CaptureStdout();
    pos = 0;
    EXPECT_FALSE(readJsonDelimiter("   ", pos, c));
    EXPECT_EQ("Invalid JSON delimiter", testing::internal::GetCapturedStdout());
}

TEST(JsonReader, ParseJsonValueLeavesPosPastTheValue) {
    const std::string text = " [1,{\"a\":true}] tail";
    size_t pos = 0;
    JsonValue value;
    ASSERT_TRUE(parseJsonValue(text, value, pos));
    EXPECT_EQ("[1,{\"a\":true}]", jsonText(value));
    // The closing delimiter is read with the whitespace after it.
    EXPECT_EQ("tail", text.substr(pos));

    pos = text.size();
    // value still holds the array from above; failing at the end of the text must reset it to
    // null.
    EXPECT_FALSE(parseJsonValue(text, value, pos));
    EXPECT_TRUE(value.isNull());
}

TEST(JsonReader, NestingStopsAtTheDepthLimit) {
    for (char open : {'[', '{'}) {
        SCOPED_TRACE(open);
        JsonValue value;
        // The limit is inclusive: exactly kMaxJsonDepth levels are read, one more is refused.
        EXPECT_TRUE(parseJson(nested(open, kMaxJsonDepth), value));

        const ParseResult tooDeep = parseCapturing(nested(open, kMaxJsonDepth + 1));
        EXPECT_FALSE(tooDeep.ok);
        // One message per enclosing level; the refused level itself prints none.
        EXPECT_EQ(size_t(kMaxJsonDepth), occurrences(tooDeep.printed, "Invalid JSON"));
        // A failed element is not kept, so every level is left empty.
        EXPECT_EQ(open == '[' ? "[]" : "{}", jsonText(tooDeep.value));
    }
}
