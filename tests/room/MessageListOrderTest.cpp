/*
 * Checks the order in which a join's message list is handed on, and that a remote user's id is
 * kept whole. compareMsgSeq orders two messages by "seq", and orderedMessageList turns a JSON
 * value into a vector: objects are sorted by seq, arrays keep their order, other values give an
 * empty result.
 */
#include "room/channel/join/MessageListOrder.h"
#include "room/channel/RemoteUserInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace orvo;

namespace {

JsonObject message(const char* id, int64_t seq) {
    JsonObject m;
    m["id"] = id;
    m["seq"] = seq;
    return m;
}

JsonObject messageWithoutSeq(const char* id) {
    JsonObject m;
    m["id"] = id;
    return m;
}

// Needs an "id" in each message, so it does not suit a list that may hold empty objects.
std::vector<std::string> ids(const std::vector<JsonObject>& messages) {
    std::vector<std::string> out;
    for (const JsonObject& m : messages)
        out.push_back(m.at("id").asString());
    return out;
}

} // namespace

// Sorting with a comparator that breaks these rules is undefined behaviour, so each pair and
// triple of samples is tried. "s0", "none" and "none2" all count as seq 0, which gives the
// equivalence check real ties.
TEST(MessageListOrderTest, CompareIsAStrictWeakOrderingWithMissingSeqAsZero) {
    const std::vector<JsonObject> samples = {
        message("s0", 0), message("s1", 1), message("s5", 5), messageWithoutSeq("none"),
        messageWithoutSeq("none2"), message("big", INT64_MAX),
    };
    for (const JsonObject& a : samples) {
        EXPECT_FALSE(compareMsgSeq(a, a));  // irreflexive
        for (const JsonObject& b : samples) {
            if (compareMsgSeq(a, b)) {
                EXPECT_FALSE(compareMsgSeq(b, a));  // asymmetric
            }
            const bool equivalentAB = !compareMsgSeq(a, b) && !compareMsgSeq(b, a);
            for (const JsonObject& c : samples) {
                if (compareMsgSeq(a, b) && compareMsgSeq(b, c)) {
                    EXPECT_TRUE(compareMsgSeq(a, c));  // transitive
                }
                const bool equivalentBC = !compareMsgSeq(b, c) && !compareMsgSeq(c, b);
                if (equivalentAB && equivalentBC) {  // equivalence is transitive
                    EXPECT_FALSE(compareMsgSeq(a, c) || compareMsgSeq(c, a));
                }
            }
        }
    }
    // A missing seq sorts before 1 but not before 0, so it is equal to 0 and not lower than it.
    EXPECT_TRUE(compareMsgSeq(messageWithoutSeq("x"), message("y", 1)));
    EXPECT_FALSE(compareMsgSeq(messageWithoutSeq("x"), message("y", 0)));
}

// By key the seqs are 3, none, 1, 0, 3, none, which puts k2, k4, k6 first, then k3, then k1 and
// k5.
TEST(MessageListOrderTest, AnObjectListIsSortedStablyBySeq) {
    JsonObject list;
    list["k1"] = message("m3", 3);
    list["k2"] = messageWithoutSeq("mA");
    list["k3"] = message("m1", 1);
    list["k4"] = message("m0", 0);
    list["k5"] = message("m3b", 3);
    list["k6"] = messageWithoutSeq("mB");
    // Equal keys keep the object's key order: mA, m0, mB share seq 0; m3, m3b share 3.
    EXPECT_EQ(ids(orderedMessageList(JsonValue(list))),
              (std::vector<std::string>{"mA", "m0", "mB", "m1", "m3", "m3b"}));
}

// The seqs 9 and 1 stay in that order, so an array is not sorted. An element that is not an object
// becomes an empty one and keeps its place, so positions still match the input.
TEST(MessageListOrderTest, AnArrayKeepsItsOrderAndOtherValuesGiveNothing) {
    JsonArray array = {JsonValue(message("b", 9)), JsonValue("not an object"),
                       JsonValue(message("a", 1))};
    const std::vector<JsonObject> ordered = orderedMessageList(JsonValue(array));
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].at("id").asString(), "b");
    EXPECT_TRUE(ordered[1].empty());
    EXPECT_EQ(ordered[2].at("id").asString(), "a");

    EXPECT_TRUE(orderedMessageList(JsonValue("text")).empty());
    EXPECT_TRUE(orderedMessageList(JsonValue()).empty());
}

// The suffix sits after 100000 characters, so a copy cut at some fixed length would lose it and
// fail both the size and the ending check.
TEST(RemoteUserInfoTest, KeepsAUserIdOfAnyLengthWhole) {
    const std::string longId(100000, 'u');
    const RemoteUserInfo user(longId + "-end");
    EXPECT_EQ(user.uid.size(), longId.size() + 4);
    EXPECT_EQ(user.uid.substr(user.uid.size() - 4), "-end");
    EXPECT_EQ(user.playbackGain, nullptr);
}
