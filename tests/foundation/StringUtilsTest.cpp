/*
 * Checks the string helpers against tables of literal inputs and results. The tests share no
 * state, so their order does not matter. Rows are compared with EXPECT macros, which let a loop go
 * on after a failing row, and the row's text is streamed into the message to name it. Where a
 * result cannot be written down beforehand, as for the long hash and the clock, the test computes
 * its own value or a pair of bounds.
 */
#include "common/StringUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

using namespace orvo;

TEST(StringUtilsTest, SplitKeepsEveryPieceIncludingEmptyOnes) {
    const struct {
        const char* text;
        const char* delim;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", ":", {""}},
        {"a", ":", {"a"}},
        {"a::b", ":", {"a", "", "b"}},
        {"a:b:", ":", {"a", "b", ""}},
        {":a", ":", {"", "a"}},
        {"u1:video:cam", ":", {"u1", "video", "cam"}},
        {"a--b-c", "--", {"a", "b-c"}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitString(c.text, c.delim), c.pieces) << c.text;
}

TEST(StringUtilsTest, ReplaceAllNeverSearchesInsertedText) {
    const struct {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"a\\b\\c", "\\", "\\\\", "a\\\\b\\\\c"},
        {"abcabc", "bc", "", "aa"},
        {"abc", "", "x", "abc"},
        {"abc", "b", "b", "abc"},
        {"xyz", "q", "r", "xyz"},
    };
    for (const auto& c : cases) {
        // replaceAll edits its argument in place, so the literal is copied first. In the first row
        // three letters become six; searching the inserted text again would find a new "a" each
        // time and not end.
        std::string text = c.text;
        replaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.result) << c.text << " " << c.from << " -> " << c.to;
    }
}

TEST(StringUtilsTest, HashIsUnsignedTimes31AndWraps) {
    EXPECT_EQ(hashString(""), "");
    EXPECT_EQ(hashString("a"), "97");
    // 97 * 31 + 98 = 3105: the value so far is multiplied before the next byte is added.
    EXPECT_EQ(hashString("ab"), "3105");
    EXPECT_EQ(hashString("\xff"), "255");  // bytes count unsigned
    uint32_t expected = 0;
    const std::string url = "https://media.example.test/movies/a-long-file-name.mp4";
    // The unsigned loop variable matters where plain char is signed, and uint32_t arithmetic wraps
    // modulo 2^32, so the long text has one defined result.
    for (unsigned char c : url)
        expected = expected * 31u + c;
    EXPECT_EQ(hashString(url), std::to_string(expected));
}

TEST(StringUtilsTest, EndsWithComparesTheLastBytesWithCase) {
    struct Row {
        const char* text;
        const char* suffix;
        bool expected;
    };
    const Row rows[] = {
        {"list.m3u8", ".m3u8", true}, {"list.M3U8", ".m3u8", false}, {".m3u", ".m3u8", false},
        {"a.m3u", ".m3u", true},      {"", "", true},                {"x", "", true},
        {"", ".m3u", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(endsWith(row.text, row.suffix), row.expected) << row.text << " " << row.suffix;
}

TEST(StringUtilsTest, CaseChangesOnlyAsciiLetters) {
    EXPECT_EQ(toLower("AbC-9_Z\xC3\x84"), "abc-9_z\xC3\x84");
    EXPECT_EQ(changeCase("AbC-9_z\xC3\xA4", false), "ABC-9_Z\xC3\xA4");
    EXPECT_EQ(changeCase("", true), "");
}

TEST(StringUtilsTest, FormatStringCutsAt4095Characters) {
    EXPECT_EQ(formatString("%s=%d %.2f", "x", -3, 1.5), "x=-3 1.50");
    EXPECT_EQ(formatString("%s", ""), "");
    const std::string fits(4095, 'y');
    EXPECT_EQ(formatString("%s", fits.c_str()), fits);
    const std::string longer(5000, 'z');
    const std::string cut = formatString("%s!", longer.c_str());
    // 5000 letters and a "!" are cut to the first 4095 characters, so the "!" is lost as well.
    EXPECT_EQ(cut.size(), kFormatStringMax);
    EXPECT_EQ(cut, longer.substr(0, kFormatStringMax));
}

TEST(StringUtilsTest, TimeMsTextIsTheWallClockInMilliseconds) {
    using namespace std::chrono;
    char text[kTimeMsTextSize];
    // Filled with a letter, so a terminator found below must have been written by the call.
    std::memset(text, 'x', sizeof(text));
    const long long before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    currentTimeMsText(text);
    const long long after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    ASSERT_NE(std::memchr(text, '\0', sizeof(text)), nullptr);
    const long long value = std::stoll(text);
    EXPECT_GE(value, before);
    EXPECT_LE(value, after);
    // stoll stops at the first character that is not a digit, so the round trip shows that nothing
    // follows the number.
    EXPECT_EQ(std::to_string(value), text);
    currentTimeMsText(nullptr);  // nothing happens
}
