#include "common/JsonReader.h"
#include "common/RapidJsonReader.h"

#include "tests/json/JsonTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace orvo;
using orvo::jsontest::readers;

namespace {

// The text as value and as key, written, must be strict JSON that both readers read back to the
// same text.
void expectRoundTrip(const std::string& text) {
    JsonObject object;
    object[text] = text;
    const std::string written = jsonText(JsonValue(JsonArray{JsonValue(text), JsonValue(object)}));
    JsonValue strict;
    ASSERT_TRUE(parseJsonWithRapidJson(written, strict)) << "not JSON: " << written;
    for (const auto& [name, read] : readers()) {
        SCOPED_TRACE(name);
        JsonValue back;
        ASSERT_TRUE(read(written, back)) << written;
        const JsonArray elements = back.asArray();
        ASSERT_EQ(2u, elements.size());
        EXPECT_EQ(kJsonString, elements[0].type());
        EXPECT_EQ(text, elements[0].asString()) << written;
        const JsonObject members = elements[1].asObject();
        ASSERT_EQ(1u, members.size());
        EXPECT_EQ(text, members.begin()->first) << written;
        EXPECT_EQ(text, members.begin()->second.asString()) << written;
    }
}

} // namespace

// A text read by either reader holds the decoded characters, and what the writer makes of it
// reads back to the same text.
TEST(JsonStringModel, BothReadersDecodeAndTheWrittenTextReadsBack) {
    struct Row {
        const char* name;
        std::string quoted;   // as a peer writes it
        std::string decoded;  // what the value holds
    };
    const std::vector<Row> rows = {
        {"plain", R"("abc")", "abc"},
        {"escaped quote", R"("a\"b")", "a\"b"},
        {"escaped backslash", R"("a\\b")", "a\\b"},
        {"backslash then letter", R"(["\\a"])", "\\a"},
        {"backslash then n", R"("\\n")", "\\n"},
        {"Windows path", R"("C:\\data\\file")", "C:\\data\\file"},
        {"trailing backslash", R"("ends in \\")", "ends in \\"},
        {"backslash before a quote", R"("\\\"")", "\\\""},
        {"three backslashes", R"("\\\\\\")", "\\\\\\"},
        {"solidus", R"("a\/b")", "a/b"},
        {"named escapes", R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {"control escapes", R"("\u0001\u001f\u0000x")", std::string("\x01\x1f\0x", 4)},
        {"DEL", R"("\u007f")", "\x7f"},
        {"two-byte", R"("\u00e9")", "\xc3\xa9"},
        {"three-byte", R"("\u4E2D")", "\xe4\xb8\xad"},
        {"surrogate pair", R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
        {"highest pair", R"("\uDBFF\uDFFF")", "\xf4\x8f\xbf\xbf"},
        {"raw UTF-8", "\"\xc3\xa9\xe4\xb8\xad\"", "\xc3\xa9\xe4\xb8\xad"},
        {"escaped backslash before u", R"("\\u0041")", "\\u0041"},
        {"mixed", R"("say \"C:\\x\"\n\tdone\\")", "say \"C:\\x\"\n\tdone\\"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& [name, read] : readers()) {
            SCOPED_TRACE(name);
            JsonValue value;
            ASSERT_TRUE(read(row.quoted, value));
            const JsonValue text = value.is(kJsonArray) ? value.asArray().at(0) : value;
            EXPECT_EQ(row.decoded, text.asString());
        }
        expectRoundTrip(row.decoded);
    }
}

// Texts built in code, whatever they hold, are written as JSON that reads back the same.
TEST(JsonStringModel, TextsBuiltInCodeReadBackTheSame) {
    std::string everyControl;
    for (int c = 0; c < 0x20; ++c)
        everyControl += static_cast<char>(c);
    const std::vector<std::string> texts = {
        "",
        "C:\\data\\file",
        "\\",
        "\\\\",
        "\"",
        "\\\"",
        "\"\\",
        "a\\\"b\\\\\"c",
        "\\u0041",
        "\\ud83d\\ude00",
        "user\\id",
        everyControl,
        "x" + everyControl + "\\" + everyControl + "\"",
        "\xff\xfe raw bytes",
        // Around the longest text a value keeps in place.
        std::string(14, 'k'),
        std::string(15, 'k'),
        std::string(16, 'k'),
        std::string(14, 'k') + "\"",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        expectRoundTrip(text);
    }
}
