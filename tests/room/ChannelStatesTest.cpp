/*
 * Checks the three functions that turn numeric channel states into names, for values inside and
 * outside their tables. In the expected arrays the index is the state value, so the order of the
 * entries matters as much as their text.
 */
#include "room/ChannelStates.h"

#include <gtest/gtest.h>

#include <climits>

using namespace orvo;

TEST(ChannelStatesTest, NamesFollowTheirTables) {
    const char* ice[] = {"IceConnectionNew",       "IceConnectionChecking",
                         "IceConnectionConnected", "IceConnectionCompleted",
                         "IceConnectionFailed",    "IceConnectionDisconnected",
                         "IceConnectionClosed",    "IceConnectionMax"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(iceConnectionStateName(i), ice[i]) << i;
    // The texts are compared exactly, "Conncted" included.
    const char* status[] = {"New", "Connecting", "Conncted", "Disconnected", "Failed"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(connectionStatusName(i), status[i]) << i;
    const char* stream[] = {"Closed", "Trying", "Ready", "Error", "Removed"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(streamStateName(i), stream[i]) << i;
}

TEST(ChannelStatesTest, ValuesOutsideATableAreUnknown) {
    // Negative values need a lower bound check too, not just one against the table's size.
    for (int value : {-1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(iceConnectionStateName(value), "Unknown") << value;
        EXPECT_EQ(connectionStatusName(value), "Unknown") << value;
        EXPECT_EQ(streamStateName(value), "Unknown") << value;
    }
    // The first value past "IceConnectionMax", which at 7 still has a name.
    EXPECT_EQ(iceConnectionStateName(8), "Unknown");
    EXPECT_EQ(connectionStatusName(5), "Unknown");
    // The stream kinds follow "Removed" in the original text table; they are no state names.
    EXPECT_EQ(streamStateName(5), "Unknown");
}
