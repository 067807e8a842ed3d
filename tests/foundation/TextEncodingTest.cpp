#include "common/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvo;

TEST(TextEncodingTest, PrefixLengthNeverEndsInsideACharacter) {
    struct Case {
        const char* text;
        size_t maxBytes;
        size_t length;
    } cases[] = {
        {"abcdef", 4, 4},                      // plain ASCII: cut at the bound
        {"abc", 8, 3},                         // shorter than the bound: whole
        {"abcd", 4, 4},                        // exactly the bound
        {"aaa\xC3\xA9", 4, 3},                 // two-byte letter split after its lead
        {"aa\xC3\xA9", 4, 4},                  // ... and kept whole when it fits
        {"aa\xE2\x82\xAC", 4, 2},              // three-byte sign split after two bytes
        {"a\xE2\x82\xAC", 3, 1},               // ... after its lead and one byte
        {"\xF0\x9F\x98\x80x", 3, 0},           // four-byte sign, nothing before it
        {"\xF0\x9F\x98\x80x", 4, 4},           // ... fits exactly
        {"ab\x80\x80\x80\x80\x80", 5, 5},      // stray continuation bytes count one by one
        {"\xC3\xA9\xA9\xA9", 3, 3},            // a lead with too many continuations: as it is
        {"", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " max " +
                     std::to_string(c.maxBytes));
        EXPECT_EQ(utf8PrefixLength(c.text, c.maxBytes), c.length);
    }
    EXPECT_EQ(utf8PrefixLength(nullptr, 4), 0u);
}
