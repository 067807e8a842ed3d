#include "room/ConnectionRetryMgr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace orvo;

namespace {

using Retry = std::pair<std::string, int>;

class RecordingObserver : public ConnectionRetryObserver {
public:
    void timeToRetry(const std::string& connectionId, int reason) override {
        retries.emplace_back(connectionId, reason);
        if (onRetry)
            onRetry(connectionId, reason);
    }

    std::vector<Retry> retries;
    std::function<void(const std::string&, int)> onRetry;
};

class ConnectionRetryMgrTest : public ::testing::Test {
protected:
    // Ticks until the observer hears of a retry; the number of ticks it took, or -1 after limit.
    int ticksUntilRetry(int limit = 100) {
        const size_t before = observer.retries.size();
        for (int tick = 1; tick <= limit; ++tick) {
            table.onTick();
            if (observer.retries.size() != before)
                return tick;
        }
        return -1;
    }

    RecordingObserver observer;
    ConnectionRetryMgr table{&observer};
    const std::string cam = "u2:video:cam0";
};

} // namespace

TEST_F(ConnectionRetryMgrTest, TryingTimesOutAfterFifteenTicksAndAgainEveryFifteen) {
    EXPECT_TRUE(table.updateState(cam, 1, 0));
    ASSERT_NE(table.find(cam), nullptr);
    EXPECT_EQ(table.find(cam)->timeoutTicks(), 15);
    EXPECT_EQ(ticksUntilRetry(), 15);
    EXPECT_EQ(observer.retries.back(), Retry(cam, 7));
    EXPECT_EQ(table.find(cam)->state(), 1);
    EXPECT_EQ(table.find(cam)->reason(), 7);
    EXPECT_EQ(ticksUntilRetry(), 15);
    EXPECT_EQ(observer.retries.size(), 2u);
}

TEST_F(ConnectionRetryMgrTest, FailuresBackOffOneTwoFourEightThenStayAtEight) {
    table.updateState(cam, 1, 0);
    const int expectedWaits[] = {1, 2, 4, 8, 8, 8, 8, 8, 8, 8, 8, 8};
    int failures = 0;
    for (int wait : expectedWaits) {
        // Each retry puts the connection back into "Trying", so the next failure counts.
        ASSERT_TRUE(table.updateState(cam, 3, 2)) << failures;
        EXPECT_EQ(ticksUntilRetry(), wait) << "failure " << failures;
        EXPECT_EQ(observer.retries.back(), Retry(cam, 2));
        ++failures;
    }
    EXPECT_EQ(table.find(cam)->backoffExponent(), 10);

    // "Ready" starts the count again.
    EXPECT_TRUE(table.updateState(cam, 2, 0));
    EXPECT_EQ(table.find(cam)->backoffExponent(), 0);
    EXPECT_TRUE(table.updateState(cam, 3, 2));
    EXPECT_EQ(ticksUntilRetry(), 1);
}

TEST_F(ConnectionRetryMgrTest, ReportedChangesByStateAndReason) {
    const struct {
        const char* name;
        int from;  // state reported first (-1: no entry yet)
        int state;
        int reason;
        bool accepted;
        int stateAfter;          // -1: no entry afterwards
        bool retriedAtOnce;
    } rows[] = {
        {"first report creates the entry", -1, 1, 0, true, 1, false},
        {"same state again is ignored", 1, 1, 0, false, 1, false},
        {"media failure ignored while trying", 1, 3, 3, false, 1, false},
        {"media failure ignored while closed", 0, 3, 3, false, 0, false},
        {"media failure counts once ready", 2, 3, 3, true, 3, false},
        {"timeout retries at once", 1, 3, 7, true, 1, true},
        {"timeout retries at once even when ready", 2, 3, 7, true, 1, true},
        {"other failures arm the back-off", 1, 3, 1, true, 3, false},
        {"closed is only stored", 1, 0, 0, true, 0, false},
        {"removed deletes the entry", 2, 4, 0, true, -1, false},
        {"removed without an entry", -1, 4, 0, true, -1, false},
    };
    for (const auto& row : rows) {
        table.clear();
        observer.retries.clear();
        if (row.from >= 0)
            table.updateState(cam, row.from, 0);
        EXPECT_EQ(table.updateState(cam, row.state, row.reason), row.accepted) << row.name;
        const ConnectionRetryState* entry = table.find(cam);
        if (row.stateAfter < 0) {
            EXPECT_EQ(entry, nullptr) << row.name;
            continue;
        }
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_EQ(entry->state(), row.stateAfter) << row.name;
        EXPECT_EQ(observer.retries.size(), row.retriedAtOnce ? 1u : 0u) << row.name;
        if (row.retriedAtOnce) {
            EXPECT_EQ(observer.retries[0], Retry(cam, 7)) << row.name;
            EXPECT_EQ(entry->timeoutTicks(), 15) << row.name;
        }
    }
}

TEST_F(ConnectionRetryMgrTest, RepeatedReportsDoNotRestartTheirCountdown) {
    table.updateState(cam, 1, 0);
    for (int i = 0; i < 10; ++i)
        table.onTick();
    EXPECT_FALSE(table.updateState(cam, 1, 0));
    EXPECT_EQ(ticksUntilRetry(), 5);

    table.updateState(cam, 3, 2);
    table.updateState(cam, 1, 0);
    table.updateState(cam, 3, 2);  // second failure: waits 2
    table.onTick();
    EXPECT_FALSE(table.updateState(cam, 3, 2));
    EXPECT_EQ(ticksUntilRetry(), 1);
}

TEST_F(ConnectionRetryMgrTest, EntriesTickInConnectionIdOrder) {
    for (const char* id : {"u9:audio:mic", "u1:video:cam", "u5:screen:s"})
        table.updateState(id, 1, 0);
    for (int i = 0; i < 15; ++i)
        table.onTick();
    ASSERT_EQ(observer.retries.size(), 3u);
    EXPECT_EQ(observer.retries[0].first, "u1:video:cam");
    EXPECT_EQ(observer.retries[1].first, "u5:screen:s");
    EXPECT_EQ(observer.retries[2].first, "u9:audio:mic");
}

// A media engine may report synchronously from inside the retry, so the observer changes the
// table in the middle of the walk. Under ASan a walk over stale entries would be caught here.
TEST_F(ConnectionRetryMgrTest, RetryThatChangesTheTableDuringTheWalkIsSafe) {
    for (const char* id : {"a", "b", "c"})
        table.updateState(id, 1, 0);
    observer.onRetry = [this](const std::string& id, int) {
        if (id == "a") {
            table.updateState("a", 4, 0);  // removes the entry being ticked
            table.updateState("c", 4, 0);  // and one the walk has not reached
            table.updateState("0new", 1, 0);  // added: waits for the next tick
        }
    };
    for (int i = 0; i < 15; ++i)
        table.onTick();
    ASSERT_EQ(observer.retries.size(), 2u);
    EXPECT_EQ(observer.retries[0].first, "a");
    EXPECT_EQ(observer.retries[1].first, "b");
    EXPECT_EQ(table.find("a"), nullptr);
    EXPECT_EQ(table.find("c"), nullptr);
    ASSERT_NE(table.find("0new"), nullptr);
    EXPECT_EQ(table.find("0new")->timeoutTicks(), 15);

    observer.retries.clear();
    observer.onRetry = [this](const std::string&, int) { table.clear(); };
    for (int i = 0; i < 15; ++i)
        table.onTick();
    EXPECT_EQ(observer.retries.size(), 1u);  // the first retry emptied the table
    EXPECT_EQ(table.size(), 0u);
}

TEST_F(ConnectionRetryMgrTest, ImmediateRetryMayRemoveItsOwnEntry) {
    table.updateState(cam, 1, 0);
    observer.onRetry = [this](const std::string& id, int) { table.updateState(id, 4, 0); };
    EXPECT_TRUE(table.updateState(cam, 3, 7));
    EXPECT_EQ(observer.retries, std::vector<Retry>{Retry(cam, 7)});
    EXPECT_EQ(table.find(cam), nullptr);
}

// A tick counts down only connections that are trying or backing off: with none of them it
// would change nothing, so the channel need not run it. Each row leaves the table in one state.
TEST_F(ConnectionRetryMgrTest, CountsDownWhileAConnectionIsTryingOrBackingOff) {
    const std::string mic = "u1:audio:mic0";
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, int>> states;  // reported in order, reason 1
        bool countsDown;
    };
    const Row rows[] = {
        {"empty", {}, false},
        {"trying", {{cam, 1}}, true},
        {"ready", {{cam, 1}, {cam, 2}}, false},
        {"closed", {{cam, 0}}, false},
        {"backing off after an error", {{cam, 2}, {cam, 3}}, true},
        {"removed while trying", {{cam, 1}, {cam, 4}}, false},
        {"one ready, one trying", {{cam, 2}, {mic, 1}}, true},
    };
    for (const Row& row : rows) {
        table.clear();
        for (const auto& report : row.states)
            table.updateState(report.first, report.second, 1);
        EXPECT_EQ(table.countsDown(), row.countsDown) << row.what;
    }
    // A retry leaves its connection trying again.
    table.clear();
    table.updateState(cam, 2, 0);
    table.updateState(cam, 3, 1);
    EXPECT_EQ(ticksUntilRetry(), 1);
    EXPECT_TRUE(table.countsDown());
}
