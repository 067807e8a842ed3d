#include "tools/roomserver/WireLine.h"

#include <gtest/gtest.h>

using namespace orvo;

TEST(WireLineTest, ArgumentsArePrintedAsTheyCameUnlessASecretIsMasked) {
    const struct {
        const char* args;
        const char* printed;
    } cases[] = {
        // Nothing secret: the text exactly as on the wire, blanks included.
        {"[{\"streamId\":\"1\",\"superversion\":1}, \"\"]",
         "[{\"streamId\":\"1\",\"superversion\":1}, \"\"]"},
        {"[null]", "[null]"},
        // Join signature and tokens, at any depth and in any letter case.
        {"[{\"roomId\":\"demo\",\"signKey\":\"abc\"}]", "[{\"roomId\":\"demo\",\"signKey\":\"***\"}]"},
        {"[{\"dest\":[{\"channelName\":\"b\",\"Token\":\"t1\"}],\"srcToken\":7}]",
         "[{\"dest\":[{\"Token\":\"***\",\"channelName\":\"b\"}],\"srcToken\":\"***\"}]"},
        // A key that merely mentions signalling is no secret.
        {"[{\"signaling\":\"x\"}]", "[{\"signaling\":\"x\"}]"},
        {"[unquoted", "(9 bytes that are no JSON)"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.printed, WireLine::maskedArgs(row.args)) << row.args;
    // A decoded text keeps the frame's blank before the arguments; the line shows them as sent.
    EXPECT_EQ("from u1 in demo: leaveRoom [null]",
              WireLine::received("u1 in demo", "leaveRoom", "[ null]"));
    EXPECT_EQ("to u2 in demo: onRemoveStream [{\"id\":\"1\"}]",
              WireLine::sent("u2 in demo", "onRemoveStream", "[{\"id\":\"1\"}]"));
}
