#include "common/BoundedText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace orvo;

// A record field of 6 bytes holds 5 bytes of text; a cut never leaves part of a character.
TEST(BoundedTextTest, ACutBacksUpToAWholeCharacter) {
    const struct {
        std::string text;
        std::string copied;
    } cases[] = {
        {"abcdefg", "abcde"},                          // ASCII: cut at the bound
        {"abc", "abc"},                                // fits
        {"abcd\xC3\xA9", "abcd"},                      // two-byte letter split after its lead
        {"abc\xC3\xA9x", "abc\xC3\xA9"},               // ... whole when it ends at the bound
        {"abc\xE2\x82\xAC", "abc"},                    // three-byte sign split after two bytes
        {"ab\xE2\x82\xAC", "ab\xE2\x82\xAC"},          // ... whole when it ends at the bound
        {"ab\xF0\x9F\x98\x80", "ab"},                  // four-byte sign split after three bytes
        {"a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80"},    // ... whole at the bound
        {"\xE7\x94\xA8\xE6\x88\xB7", "\xE7\x94\xA8"},  // two ideographs: only the first fits
        {"", ""},
    };
    for (const auto& c : cases) {
        char field[6];
        std::memset(field, 'Z', sizeof field);
        copyBoundedText(field, sizeof field, c.text);
        EXPECT_EQ(boundedTextOf(field), c.copied) << testing::PrintToString(c.text);
    }
}

TEST(BoundedTextTest, ATinyFieldGetsOnlyItsTerminatorAndANullFieldNothing) {
    char one[1] = {'Z'};
    copyBoundedText(one, sizeof one, "\xC3\xA9");
    EXPECT_EQ(one[0], '\0');
    char two[2] = {'Z', 'Z'};
    copyBoundedText(two, sizeof two, "\xC3\xA9");  // the letter needs two bytes of text
    EXPECT_EQ(two[0], '\0');
    copyBoundedText(nullptr, 8, "abc");
    char untouched[2] = {'Z', 'Z'};
    copyBoundedText(untouched, 0, "abc");
    EXPECT_EQ(untouched[0], 'Z');
}
