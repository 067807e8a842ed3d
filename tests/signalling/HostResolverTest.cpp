/*
 * Exercises the caching of host name lookups against a scripted name source and a hand-driven
 * clock. Every test resolves through a started resolver, and most count the lookups that reached
 * the scripted source, which tells a cached answer from a fresh one. Time moves in two steps: the
 * tick source advances, then runDueTimers performs the refreshes that have come due.
 */
#include "platform/thread/ManualTickSource.h"
#include "tests/support/ScriptedNameResolver.h"
#include "transport/HostResolver.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace {

class HostResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostResolver::Options options;
        options.names = &names;
        options.tick = &tick;
        // Refreshes wait for runDueTimers, so a test can check the lookup counts straight after
        // calling it.
        options.timersByHand = true;
        resolver = HostResolver::create(options);
        ASSERT_TRUE(resolver->start());
    }
    void TearDown() override {
        resolver->stop();
        resolver->Release();
    }
    void advance(uint64_t ms) {
        tick.advance(ms);
        resolver->runDueTimers();
    }

    // The resolver is given pointers to names and tick, so both must outlive it; TearDown stops
    // and releases it before the fixture's members are destroyed.
    ScriptedNameResolver names;
    ManualTickSource tick;
    HostResolver* resolver = nullptr;
};

} // namespace

TEST_F(HostResolverTest, DottedAddressesPassThroughExceptAnyAndBroadcast) {
    // Any and broadcast are not usable addresses: they are treated as names (and fail here).
    struct Case {
        const char* host;
        bool resolves;
        // The empty host expects 0 because it fails without a lookup, while the two refused
        // addresses are each looked up once.
        int lookups;
    } cases[] = {{"10.1.2.3", true, 0}, {"127.0.0.9", true, 0}, {"0.0.0.0", false, 1},
                 {"255.255.255.255", false, 1}, {"", false, 0}};
    for (const Case& c : cases) {
        // Starts non-empty so that the check below shows a failed resolve clearing the caller's
        // string.
        std::string address = "stale";
        EXPECT_EQ(resolver->resolve(c.host, &address), c.resolves) << c.host;
        EXPECT_EQ(address, c.resolves ? c.host : "") << c.host;
        EXPECT_EQ(names.lookups(c.host), c.lookups) << c.host;
    }
    // Only the two refused texts got cache entries with refresh timers.
    tick.advance(HostResolver::kRefreshMs);
    EXPECT_EQ(resolver->runDueTimers(), 2u);
}

TEST_F(HostResolverTest, NamesAreLookedUpOnceThenServedFromTheCacheAndRefreshed) {
    names.set("api.test", "127.0.0.5");
    std::string address;
    ASSERT_TRUE(resolver->resolve("api.test", &address));
    EXPECT_EQ(address, "127.0.0.5");
    ASSERT_TRUE(resolver->resolve("api.test", &address));
    EXPECT_EQ(names.lookups("api.test"), 1);

    names.set("api.test", "127.0.0.6");
    // One millisecond short of the period nothing is due; the single millisecond after it brings
    // the second lookup.
    advance(HostResolver::kRefreshMs - 1);
    EXPECT_EQ(names.lookups("api.test"), 1);
    advance(1);
    EXPECT_EQ(names.lookups("api.test"), 2);
    ASSERT_TRUE(resolver->resolve("api.test", &address));
    EXPECT_EQ(address, "127.0.0.6");

    // A failed refresh keeps what was found before.
    names.set("api.test", "");
    advance(HostResolver::kRefreshMs);
    EXPECT_EQ(names.lookups("api.test"), 3);
    ASSERT_TRUE(resolver->resolve("api.test", &address));
    EXPECT_EQ(address, "127.0.0.6");
}

TEST_F(HostResolverTest, FailedNameLooksUpAgainUntilARefreshFillsIt) {
    std::string address;
    EXPECT_FALSE(resolver->resolve("late.test", &address));
    EXPECT_FALSE(resolver->resolve("late.test", &address));
    // An entry without an address does not answer from the cache, so each failing resolve costs a
    // lookup; the refresh below makes the third.
    EXPECT_EQ(names.lookups("late.test"), 2);
    names.set("late.test", "127.0.0.7");
    advance(HostResolver::kRefreshMs);
    ASSERT_TRUE(resolver->resolve("late.test", &address));
    EXPECT_EQ(address, "127.0.0.7");
    EXPECT_EQ(names.lookups("late.test"), 3);
}

TEST_F(HostResolverTest, LookupsAnsweringAnyOrBroadcastFail) {
    names.set("zero.test", "0.0.0.0");
    names.set("ones.test", "255.255.255.255");
    std::string address;
    EXPECT_FALSE(resolver->resolve("zero.test", &address));
    EXPECT_FALSE(resolver->resolve("ones.test", &address));
}

TEST_F(HostResolverTest, StoppedResolverAnswersOnlyDottedAddresses) {
    names.set("api.test", "127.0.0.5");
    std::string address;
    ASSERT_TRUE(resolver->resolve("api.test", &address));
    resolver->stop();
    // The name was resolved and cached before stop, yet it no longer answers.
    EXPECT_FALSE(resolver->resolve("api.test", &address));
    EXPECT_TRUE(resolver->resolve("10.1.2.3", &address));
    EXPECT_TRUE(resolver->start()) << "a stopped resolver starts again";
}

TEST_F(HostResolverTest, CachesAtMostTheCapOfNamesAndLooksUpTheRestEachTime) {
    // The signalling names come from server answers: a list of thousands must not leave as
    // many refresh timers behind.
    const size_t cap = HostResolver::kMaxCachedNames;
    std::string address;
    for (size_t i = 0; i < cap + 3; ++i) {
        const std::string host = "line" + std::to_string(i) + ".test";
        // The last number stays within 1 to 250: i = 249 gives 250 and i = 250 starts again at 1.
        names.set(host, "127.0.1." + std::to_string(i % 250 + 1));
        ASSERT_TRUE(resolver->resolve(host, &address)) << host;
        ASSERT_TRUE(resolver->resolve(host, &address)) << host;
        // Each name is resolved twice, so a cached one shows one lookup and one past the cap shows
        // two.
        EXPECT_EQ(names.lookups(host), i < cap ? 1 : 2) << host;
    }
    tick.advance(HostResolver::kRefreshMs);
    EXPECT_EQ(resolver->runDueTimers(), cap);
    // A name beyond the cap still resolves, from a lookup of its own.
    const std::string beyond = "line" + std::to_string(cap) + ".test";
    names.set(beyond, "127.0.2.1");
    ASSERT_TRUE(resolver->resolve(beyond, &address));
    EXPECT_EQ(address, "127.0.2.1");
}
