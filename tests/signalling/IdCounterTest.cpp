/*
 * Checks that a counter hands out its starting value first and, after the largest value of its
 * type, goes on at 1, so neither zero nor a negative number appears at the wrap.
 */
#include "transport/WrappingIdCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace orvo;

TEST(WrappingIdCounter, SignedCounterWrapsToOneBeforeOverflow) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    WrappingIdCounter<int64_t> counter(kMax - 1);
    EXPECT_EQ(counter.next(), kMax - 1);
    EXPECT_EQ(counter.next(), kMax);
    EXPECT_EQ(counter.next(), 1);
    EXPECT_EQ(counter.next(), 2);
}

TEST(WrappingIdCounter, UnsignedCounterNeverReturnsZero) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    WrappingIdCounter<uint64_t> counter(kMax);
    EXPECT_EQ(counter.next(), kMax);
    EXPECT_EQ(counter.next(), 1u);
}
