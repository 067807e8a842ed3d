/*
 * Checks that a StreamMap, where several stream ids may belong to one connection, drops them all
 * when the connection's stream id is taken.
 */
#include "room/channel/streams/StreamMap.h"

#include <gtest/gtest.h>

using namespace orvo;

TEST(StreamMapTest, TakingAStreamIdForgetsEveryMappingOfTheConnection) {
    StreamMap streams;
    streams.setStream("s1", StreamOwner{"u1:video:cam", "u1", "video", "cam"});
    streams.setStream("s2", StreamOwner{"u2:video:cam", "u2", "video", "cam"});
    streams.setStream("s3", StreamOwner{"u1:video:cam", "u1", "video", "cam"});
    EXPECT_EQ(streams.takeStreamIdOf("u1:video:cam"), "s3");
    EXPECT_EQ(streams.find("s1"), nullptr);
    EXPECT_EQ(streams.find("s3"), nullptr);
    ASSERT_NE(streams.find("s2"), nullptr);
    EXPECT_EQ(streams.connectionOf("s2"), "u2:video:cam");
    EXPECT_EQ(streams.streamCount(), 1u);
    EXPECT_EQ(streams.takeStreamIdOf("u1:video:cam"), "");
    // Connection ids are compared whole: this prefix of u2's id takes nothing, and s2 stays.
    EXPECT_EQ(streams.takeStreamIdOf("u2:video:ca"), "");
    EXPECT_EQ(streams.streamCount(), 1u);
}
