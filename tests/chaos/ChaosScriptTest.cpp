#include "tests/chaos/ChaosScript.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

// Every seed's script has each member's sources inside the run, a stop after its start, and at
// least one member sharing a screen, one playing a movie, one playing a library file and one
// withdrawing its camera once it has published, and, with two members or more, moves and CDN
// pushes; the same seed gives the same script.
TEST(ChaosScriptTest, EverySeedPlaysEachKindOfSourceInsideTheRun) {
    using Source = ChaosScript::Source;
    using Plan = ChaosScript::MemberPlan;
    for (uint32_t seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE(seed);
        const int members = 1 + static_cast<int>(seed % 10);
        const ChaosScript script = ChaosScript::make(seed, members, 30000, true, true);
        ASSERT_EQ(script.plans.size(), static_cast<size_t>(members));
        for (Source Plan::*kind : {&Plan::screen, &Plan::movie, &Plan::library, &Plan::cameraOff}) {
            int played = 0;
            for (const Plan& plan : script.plans) {
                const Source& source = plan.*kind;
                if (source.startMs < 0)
                    continue;
                ++played;
                EXPECT_LE(source.startMs, 15000);
                EXPECT_GE(source.startMs, kind == &Plan::cameraOff ? 1000 : 0);
                if (source.stopMs >= 0) {
                    EXPECT_GE(source.stopMs, source.startMs + 1000);
                    EXPECT_LE(source.stopMs, 30000);
                }
            }
            EXPECT_GE(played, 1);
        }
        // With two members or more one moves when one publishes nothing but its camera (it
        // publishes again what a move drops), one adds a CDN push and one hears it as a CDN
        // live pusher.
        int moves = 0, pushes = 0, pushers = 0, cameraOnly = 0;
        for (const Plan& plan : script.plans) {
            cameraOnly += plan.screen.startMs < 0 && plan.movie.startMs < 0 &&
                                  plan.library.startMs < 0
                              ? 1
                              : 0;
            moves += plan.move.startMs >= 0 ? 1 : 0;
            pushes += plan.push.startMs >= 0 ? 1 : 0;
            pushers += plan.cdnPusher ? 1 : 0;
            if (plan.move.startMs >= 0) {
                EXPECT_GE(plan.move.startMs, 1000);
                EXPECT_LT(plan.screen.startMs, 0);
                EXPECT_LT(plan.movie.startMs, 0);
                EXPECT_LT(plan.library.startMs, 0);
            }
        }
        // An eviction, when two members stay at home with nothing but their cameras, of one by
        // the other in the first half of the run.
        for (size_t evictor = 0; evictor < script.plans.size(); ++evictor) {
            const Plan& plan = script.plans[evictor];
            if (plan.evictTarget < 0)
                continue;
            ASSERT_LT(static_cast<size_t>(plan.evictTarget), script.plans.size());
            EXPECT_NE(static_cast<size_t>(plan.evictTarget), evictor);
            for (const Plan* member : {&plan, &script.plans[plan.evictTarget]})
                EXPECT_TRUE(member->move.startMs < 0 && member->screen.startMs < 0 &&
                            member->movie.startMs < 0 && member->library.startMs < 0);
            EXPECT_GE(plan.evictAtMs, 2000);
            EXPECT_LE(plan.evictAtMs, 15000);
        }
        if (members > 1) {
            EXPECT_GE(moves, cameraOnly > 0 ? 1 : 0);
            EXPECT_GE(pushes, 1);
            EXPECT_GE(pushers, 1);
        }
        EXPECT_EQ(script.describe(), ChaosScript::make(seed, members, 30000, true, true).describe());
    }
}

} // namespace
} // namespace orvo
