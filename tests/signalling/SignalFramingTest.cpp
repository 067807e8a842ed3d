#include "transport/SignalMessage.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvo;

namespace {

SignalMessage message(int64_t id, const std::string& event, const std::string& args) {
    SignalMessage m;
    m.id = id;
    m.event = event;
    m.args = args;
    return m;
}

} // namespace

TEST(SignalFraming, EncodesGoldenTexts) {
    struct Case {
        int64_t id;
        const char* event;
        const char* args;
        const char* frame;
    } cases[] = {
        {5, "leaveRoom", "[null]", "[5, \"leaveRoom\", null]"},
        {9, "publish", "[1, 2]", "[9, \"publish\", 1, 2]"},
        {-1, "onStats", "[{\"a\":1}]", "[-1, \"onStats\", {\"a\":1}]"},
        // Without elements the closing bracket still follows the comma and blank.
        {3, "ping", "[]", "[3, \"ping\", ]"},
        {4, "ping", " [ ] ", "[4, \"ping\",  ]"},
        {6, "joinRoom", "  [null]\n", "[6, \"joinRoom\", null]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(message(c.id, c.event, c.args).toFrame(), c.frame) << c.frame;
}

TEST(SignalFraming, RefusesInvalidMessages) {
    struct Case {
        const char* event;
        const char* args;
    } cases[] = {
        {"", "[null]"},          // empty event
        {"joinRoom", "null"},    // args without brackets
        {"joinRoom", "["},       // lone bracket
        {"joinRoom", ""},        // no args at all
        {"a\"b", "[null]"},      // a quote would end the event string
        {"a,b", "[null]"},       // a comma would split the event field
        {"a\nb", "[null]"},      // control character
    };
    for (const Case& c : cases) {
        SignalMessage m = message(1, c.event, c.args);
        EXPECT_TRUE(m.toFrame().empty()) << c.event << " " << c.args;
    }
    EXPECT_TRUE(message(1, "joinRoom", " \t[null]\r\n").isValid());
    EXPECT_FALSE(message(1, "", "[null]").isValid());
    EXPECT_FALSE(message(1, "joinRoom", "[").isValid());
}

TEST(SignalFraming, DecodesReceivedTexts) {
    struct Case {
        const char* text;
        int64_t id;
        const char* event;
        const char* args;
    } cases[] = {
        {"[1, \"subscribe-ack\", null]", 1, "subscribe-ack", "[ null]"},
        {"[-1, \"onAddStream\", {\"uid\":\"u\"}]", -1, "onAddStream", "[ {\"uid\":\"u\"}]"},
        {" \r\n[7,\"x-ack\",1, 2]\n", 7, "x-ack", "[1, 2]"},
        {"[12, \"ping\", ]", 12, "ping", "[ ]"},
        {"[abc, \"x\", null]", 0, "x", "[ null]"},  // an id that is not a number reads as 0
        {"[9223372036854775807, \"x\", 0]", 9223372036854775807LL, "x", "[ 0]"},
    };
    for (const Case& c : cases) {
        SignalMessage m;
        ASSERT_TRUE(SignalMessage::fromFrame(c.text, m)) << c.text;
        EXPECT_EQ(m.id, c.id) << c.text;
        EXPECT_EQ(m.event, c.event) << c.text;
        EXPECT_EQ(m.args, c.args) << c.text;
    }
}

TEST(SignalFraming, DecodeRefusesMalformedTexts) {
    const char* texts[] = {
        "",
        "1, \"x\", null",             // no brackets
        "[1 \"x\" null]",             // no comma
        "[, \"x\", null]",            // empty id
        "[1, \"\", null]",            // empty event
        "[1, x, null]",               // event not quoted
        "[1, \"x\" null]",            // only one comma before the arguments
        "[12, \"ping\"]",             // no comma before the arguments at all
        "[1, \"x\", null",            // unterminated array
    };
    for (const char* text : texts) {
        SignalMessage m;
        m.event = "stale";
        EXPECT_FALSE(SignalMessage::fromFrame(text, m)) << text;
        EXPECT_TRUE(m.event.empty()) << text;
        EXPECT_EQ(m.args, "[]") << text;
    }
}

TEST(SignalFraming, OwnFramesRoundTrip) {
    // The blank written after the second comma stays part of the received args.
    struct Case {
        const char* sent;
        const char* received;
    } cases[] = {{"[null]", "[ null]"}, {"[]", "[ ]"}, {"[{\"k\":[1,2]}, \"t\"]", "[ {\"k\":[1,2]}, \"t\"]"}};
    for (const Case& c : cases) {
        SignalMessage received;
        ASSERT_TRUE(SignalMessage::fromFrame(message(41, "custom", c.sent).toFrame(), received));
        EXPECT_EQ(received.id, 41);
        EXPECT_EQ(received.event, "custom");
        EXPECT_EQ(received.args, c.received);
    }
}
