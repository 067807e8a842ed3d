#include "tools/roomserver/WireLine.h"

#include <gtest/gtest.h>

using namespace orvo;

TEST(WireLineTest, ArgumentsArePrintedAsTheyCameUnlessASecretIsMasked) {
    const struct {
        const char* event;
        const char* args;
        const char* printed;
    } cases[] = {
        // Nothing secret: the text exactly as on the wire, blanks included.
        {"x", "[{\"streamId\":\"1\",\"superversion\":1}, \"\"]",
         "[{\"streamId\":\"1\",\"superversion\":1}, \"\"]"},
        {"x", "[null]", "[null]"},
        // Join signature and tokens, at any depth and in any letter case.
        {"x", "[{\"roomId\":\"demo\",\"signKey\":\"abc\"}]", "[{\"roomId\":\"demo\",\"signKey\":\"***\"}]"},
        {"x", "[{\"dest\":[{\"channelName\":\"b\",\"Token\":\"t1\"}],\"srcToken\":7}]",
         "[{\"dest\":[{\"Token\":\"***\",\"channelName\":\"b\"}],\"srcToken\":\"***\"}]"},
        // A key that merely mentions signalling is no secret.
        {"x", "[{\"signaling\":\"x\"}]", "[{\"signaling\":\"x\"}]"},
        {"x", "[unquoted", "(9 bytes that are no JSON)"},
        // CDN push addresses carry their stream key: masked wherever an event names them.
        {"addPublishStreamUrl", "[\"rtmp://cdn:1935/live/key123?auth=s3cr3t\", {}]",
         "[\"rtmp://cdn:1935/******/k******3?auth=s******t\",{}]"},
        {"removePublishStreamUrl", "[\"rtmp://cdn/live/key123\"]", "[\"rtmp://cdn/******/k******3\"]"},
        {"onRemovePublishStreamUrl", "[\"rtmp://cdn/live/key123\"]",
         "[\"rtmp://cdn/******/k******3\"]"},
        {"onAddPublishStreamUrl", "[{\"url\":\"rtmp://cdn/live/key123\"}]",
         "[{\"url\":\"rtmp://cdn/******/k******3\"}]"},
        {"joinRoom-ack",
         "[0,{\"cdnliveinfos\":{\"liveTranscoding\":{},\"pushAddrs\":{\"rtmp://cdn/live/key123\":"
         "{\"uid\":\"u1\"}}},\"msglist\":[]}]",
         "[0,{\"cdnliveinfos\":{\"liveTranscoding\":{},\"pushAddrs\":{\"rtmp://cdn/******/k******3\":"
         "{\"uid\":\"u1\"}}},\"msglist\":[]}]"},
        // Elsewhere an address is a member's text like any other.
        {"sendChatMessage", "[{\"msg\":\"rtmp://cdn/live/key123\"}]",
         "[{\"msg\":\"rtmp://cdn/live/key123\"}]"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.printed, WireLine::maskedArgs(row.event, row.args)) << row.args;
    // A decoded text keeps the frame's blank before the arguments; the line shows them as sent.
    EXPECT_EQ("from u1 in demo: leaveRoom [null]",
              WireLine::received("u1 in demo", "leaveRoom", "[ null]"));
    EXPECT_EQ("to u2 in demo: onRemoveStream [{\"id\":\"1\"}]",
              WireLine::sent("u2 in demo", "onRemoveStream", "[{\"id\":\"1\"}]"));
}
