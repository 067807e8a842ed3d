/*
 * Checks at which one-second ticks a TokenCountdown gives its events, and that a restart replaces
 * the running count. eventsOver() numbers ticks from 1, so an event's key is the number of seconds
 * since the last restart.
 */
#include "room/channel/TokenCountdown.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvo;

namespace {

// Ticks the countdown ticks times and gives the tick number of every event.
std::map<int, TokenCountdown::Event> eventsOver(TokenCountdown& countdown, int ticks) {
    std::map<int, TokenCountdown::Event> events;
    for (int tick = 1; tick <= ticks; ++tick) {
        const TokenCountdown::Event event = countdown.tick();
        if (event != TokenCountdown::kNoEvent)
            events[tick] = event;
    }
    return events;
}

} // namespace

TEST(TokenCountdownTest, EventsAtThirtyZeroAndMinusThirtySeconds) {
    const struct {
        int32_t start;
        std::map<int, TokenCountdown::Event> events;  // over 200 ticks
    } cases[] = {
        {300, {{270, TokenCountdown::kWillExpire},
               {300, TokenCountdown::kExpired},
               {330, TokenCountdown::kGraceOver}}},
        {31, {{1, TokenCountdown::kWillExpire},
              {31, TokenCountdown::kExpired},
              {61, TokenCountdown::kGraceOver}}},
        {30, {{30, TokenCountdown::kExpired}, {60, TokenCountdown::kGraceOver}}},
        {10, {{10, TokenCountdown::kExpired}, {40, TokenCountdown::kGraceOver}}},
        {0, {{30, TokenCountdown::kGraceOver}}},
        {-29, {{1, TokenCountdown::kGraceOver}}},
        {-30, {}},
    };
    for (const auto& c : cases) {
        TokenCountdown countdown;
        countdown.restart(c.start);
        EXPECT_EQ(eventsOver(countdown, 400), c.events) << c.start;
        // The count goes on below zero after the last event: 300 ends at -100.
        EXPECT_EQ(countdown.secondsLeft(), c.start - 400) << c.start;
    }
}

TEST(TokenCountdownTest, RestartCountsFromTheNewValue) {
    TokenCountdown countdown;
    countdown.restart(40);
    EXPECT_TRUE(eventsOver(countdown, 5).empty());
    countdown.restart(600);
    EXPECT_EQ(countdown.secondsLeft(), 600);
    // 600 - 570 = 30 gives the first event and tick 600 the second; the grace period would end
    // only at tick 630.
    const auto events = eventsOver(countdown, 600);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.begin()->first, 570);
}
