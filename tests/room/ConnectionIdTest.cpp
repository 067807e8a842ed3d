/*
 * Runs parseConnectionId over colon-separated ids and checks which of its three outputs get
 * written: an absent piece leaves the caller's value alone, while a present but empty one
 * overwrites it.
 */
#include "room/ConnectionId.h"

#include <gtest/gtest.h>

using namespace orvo;

TEST(ConnectionIdTest, SplitsIntoUserKindAndSource) {
    const struct {
        const char* id;
        const char* uid;
        const char* type;
        const char* sourceId;
    } cases[] = {
        {"u1:video:cam0", "u1", "video", "cam0"},
        {"u1:video", "u1", "video", "kept"},  // no source piece: the caller's value stays
        {"u1", "u1", "kept", "kept"},
        {"", "", "kept", "kept"},
        {"u1:video:a:b", "u1", "video", "a"},
        {"u1::", "u1", "", ""},
    };
    for (const auto& c : cases) {
        // A start value that is not empty tells untouched from emptied: "u1::" must turn type into
        // "".
        std::string uid = "kept";
        std::string type = "kept";
        std::string sourceId = "kept";
        parseConnectionId(c.id, uid, type, sourceId);
        EXPECT_EQ(uid, c.uid) << c.id;
        EXPECT_EQ(type, c.type) << c.id;
        EXPECT_EQ(sourceId, c.sourceId) << c.id;
    }
}
