#include "platform/thread/ManualTickSource.h"
#include "tests/support/ApiTestHost.h"
#include "tests/support/RecordingApiObserver.h"
#include "tests/support/RecordingSignalObserver.h"
#include "tests/support/ScriptedNameResolver.h"
#include "tests/support/WaitUntil.h"
#include "transport/HostResolver.h"
#include "transport/UdpClientMgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace orvo;
using namespace std::chrono_literals;

namespace {

const char kApiName[] = "api.test";
const char kPath[] = "/ClientAPI/v3/getconfig";

HttpApiRequest makeRequest(const std::string& path = kPath) {
    HttpApiRequest request;
    request.host = kApiName;
    request.path = path;
    request.query = "appId=a1&uid=u1";
    request.userValue = 42;
    request.userText = "mine";
    return request;
}

// The manager on a manual clock with timers fired by the test, against an API host of its
// own loopback address (each test runs in its own process, possibly in parallel).
class UdpClientMgrApiTest : public ::testing::Test {
protected:
    void start(const std::string& hostAddress, uint32_t timeoutSeconds = 15) {
        host = std::make_unique<ApiTestHost>(hostAddress);
        ASSERT_TRUE(host->bound()) << hostAddress;
        names.set(kApiName, hostAddress);
        UdpClientMgr::Options options;
        options.names = &names;
        options.tick = &tick;
        options.timersByHand = true;
        options.beforeHandOver = [this](UdpConnection* connection) {
            if (beforeHandOver)
                beforeHandOver(connection);
        };
        options.beforeKeepingConnection = [this](UdpConnection* connection) {
            if (beforeKeepingConnection)
                beforeKeepingConnection(connection);
        };
        mgr = UdpClientMgr::create(options);
        ASSERT_TRUE(mgr->init(kApiName, 3000, timeoutSeconds));
    }
    void TearDown() override {
        if (mgr) {
            mgr->fini();
            mgr->Release();
        }
    }
    // Fills the resolver's cache with other names, so the API host is looked up at every
    // attempt.
    void fillTheNameCache() {
        for (size_t i = 0; i < HostResolver::kMaxCachedNames; ++i) {
            const std::string name = "line" + std::to_string(i);
            EXPECT_FALSE(mgr->connectSession(&lines, name, name + ".test", 4000))
                << "no such host";
        }
    }
    // Moves the clock in heartbeat-sized steps and fires what is due.
    void advance(uint64_t ms, uint64_t step = 1000) {
        for (uint64_t done = 0; done < ms; done += step) {
            tick.advance(std::min(step, ms - done));
            mgr->runDueTimers();
        }
    }
    // Fires due timers until `observer` has `count` answers (they come on the I/O threads).
    bool pumpUntil(const RecordingApiObserver& observer, size_t count) {
        for (int round = 0; round < 400; ++round) {
            mgr->runDueTimers();
            if (observer.waitFor(count, 10ms))
                return true;
        }
        return false;
    }

    ScriptedNameResolver names;
    ManualTickSource tick;
    // Every attempt runs on the test's thread (timers by hand), so the test may set it freely.
    std::function<void(UdpConnection*)> beforeHandOver;
    std::function<void(UdpConnection*)> beforeKeepingConnection;
    std::unique_ptr<ApiTestHost> host;
    UdpClientMgr* mgr = nullptr;
    // Members, so that they outlive the manager's last reference at fini.
    RecordingApiObserver observer;
    RecordingApiObserver other;
    RecordingSignalObserver lines;
};

} // namespace

TEST_F(UdpClientMgrApiTest, RefusesBadArgumentsAndUninitialisedUse) {
    UdpClientMgr* idle = UdpClientMgr::create();
    EXPECT_FALSE(idle->sendRequest(&observer, makeRequest(), false)) << "not initialised";
    EXPECT_FALSE(idle->init("", 3000, 15));
    EXPECT_FALSE(idle->init(kApiName, 0, 15));
    idle->Release();

    start("127.0.0.51");
    EXPECT_FALSE(mgr->init(kApiName, 3000, 15)) << "already initialised";
    EXPECT_FALSE(mgr->sendRequest(nullptr, makeRequest(), false));
    HttpApiRequest lowerMethod = makeRequest();
    lowerMethod.method = "get";
    EXPECT_FALSE(mgr->sendRequest(&observer, lowerMethod, false));
    HttpApiRequest noPath = makeRequest("");
    EXPECT_FALSE(mgr->sendRequest(&observer, noPath, false));
    EXPECT_EQ(observer.references(), 0) << "refused requests keep no reference";
}

// The first request waits for the lookup of its host on the timer thread; once the name is
// known, a request with nothing queued ahead of it leaves from the caller's thread: no timer
// fires, and the answer still comes on an I/O thread.
TEST_F(UdpClientMgrApiTest, ARequestToAKnownHostLeavesFromTheCallerWithoutATimer) {
    start("127.0.0.87");
    host->script(kPath, {{"200", "OK", "{}"}});
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), false));
    ASSERT_TRUE(pumpUntil(observer, 1));
    HttpApiRequest second = makeRequest();
    second.query = "appId=a1&uid=u2";
    ASSERT_TRUE(mgr->sendRequest(&observer, second, false));
    ASSERT_TRUE(host->waitReceived(2, 5s));
    ASSERT_TRUE(observer.waitFor(2));
    EXPECT_EQ(host->received().at(1).request.query, "appId=a1&uid=u2");
    const auto results = observer.results();
    EXPECT_EQ(results.at(1).response.status, "200");
    EXPECT_EQ(results.at(1).request.query, "appId=a1&uid=u2");
    EXPECT_GT(results.at(1).request.requestId, results.at(0).request.requestId);
    EXPECT_EQ(results.at(1).attempts, 0u);
}

TEST_F(UdpClientMgrApiTest, RefusesARequestTooLongForItsLengthFields) {
    start("127.0.0.69");
    host->script(kPath, {{"200", "OK", "{}"}});
    const std::string longId(70000, 'u');
    struct Case {
        const char* what;
        void (*change)(HttpApiRequest&, const std::string&);
    } cases[] = {
        {"user id",
         [](HttpApiRequest& r, const std::string& id) { r.query = "appId=a1&uid=" + id; }},
        {"token", [](HttpApiRequest& r, const std::string& id) { r.query += "&token=" + id; }},
        {"host", [](HttpApiRequest& r, const std::string& id) { r.host = id; }},
        {"path", [](HttpApiRequest& r, const std::string& id) { r.path = "/" + id; }},
        {"fifth text", [](HttpApiRequest& r, const std::string& id) { r.text5 = id; }},
    };
    for (const Case& c : cases) {
        HttpApiRequest request = makeRequest();
        c.change(request, longId);
        EXPECT_FALSE(mgr->sendRequest(&observer, request, true)) << c.what;
    }
    EXPECT_EQ(observer.references(), 0);
    // Nothing went out: the host's first request is the well-formed one after them.
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), false));
    ASSERT_TRUE(pumpUntil(observer, 1));
    const auto received = host->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].request.query, "appId=a1&uid=u1");
    EXPECT_EQ(observer.results().size(), 1u);
}

TEST_F(UdpClientMgrApiTest, RequestGoesOutAtOnceAndTheAnswerComesBackWithTheRequest) {
    start("127.0.0.52");
    host->script(kPath, {{"200", "OK", "{\"code\":0}"}});
    const uint64_t accepted = tick.nowMs();
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), false));
    EXPECT_EQ(observer.references(), 1);
    tick.advance(7);
    // No 1000 ms tick: the zero-delay pass sends it.
    ASSERT_TRUE(pumpUntil(observer, 1));
    const auto result = observer.results().at(0);
    EXPECT_EQ(result.response.status, "200");
    EXPECT_EQ(result.response.body, "{\"code\":0}");
    EXPECT_EQ(result.attempts, 0u);
    EXPECT_EQ(result.request.userValue, 42u);
    EXPECT_EQ(result.request.userText, "mine");
    EXPECT_EQ(result.response.requestId, result.request.requestId);
    EXPECT_EQ(result.response.requestCreatedTick, accepted);
    EXPECT_EQ(result.response.receivedTick, accepted + 7);
    const auto received = host->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].request.requestId, result.request.requestId);
    EXPECT_EQ(received[0].request.query, "appId=a1&uid=u1");
    EXPECT_TRUE(observer.waitReferences(0)) << "the answered request released the observer";
}

TEST_F(UdpClientMgrApiTest, UnresolvableHostAnswersDnsErrorAtEveryAttempt) {
    struct Case {
        bool retry;
        size_t answers;
    } cases[] = {{true, 3}, {false, 1}};
    start("127.0.0.53");
    for (const Case& c : cases) {
        // Answers come on this thread (timers by hand, no connection), so it may be local.
        RecordingApiObserver local;
        HttpApiRequest request = makeRequest();
        names.set("nowhere.test", "");
        mgr->fini();
        ASSERT_TRUE(mgr->init("nowhere.test", 3000, 15));
        ASSERT_TRUE(mgr->sendRequest(&local, request, c.retry));
        mgr->runDueTimers();
        ASSERT_EQ(local.count(), 1u) << "the first attempt answers at once";
        // Each further attempt comes at the first 1000 ms tick 5000 ms after the previous one.
        for (int attempt = 2; attempt <= 3; ++attempt) {
            advance(4000);
            EXPECT_EQ(local.count(), c.retry ? static_cast<size_t>(attempt - 1) : 1u);
            advance(1000);
        }
        const auto results = local.results();
        ASSERT_EQ(results.size(), c.answers) << "retry " << c.retry;
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].response.status, "-502");
            EXPECT_EQ(results[i].response.reason, "DNS Error");
            EXPECT_EQ(results[i].attempts, i + 1);
            EXPECT_TRUE(results[i].response.body.empty());
        }
        mgr->cancelRequests(&local);
        EXPECT_EQ(local.references(), 0);
    }
}

// With nothing queued the send pass does not run at all; a request that waits for its resend
// spacing brings it back on the ticks it has had since init, one second apart.
TEST_F(UdpClientMgrApiTest, TheSendPassSleepsWhileNothingWaitsAndKeepsItsTicks) {
    start("127.0.0.38");
    names.set("nowhere.test", "");
    mgr->fini();
    const uint64_t origin = tick.nowMs();
    ASSERT_TRUE(mgr->init("nowhere.test", 3000, 15));
    RecordingApiObserver local;  // a lookup failure answers on this thread
    size_t idleRuns = 0;
    std::vector<uint64_t> answeredAt;
    for (uint64_t at = 1; at <= 13500; ++at) {
        tick.set(origin + at);
        if (at == 2300) {
            ASSERT_TRUE(mgr->sendRequest(&local, makeRequest(), true));
        }
        const size_t runs = mgr->runDueTimers();
        if (at < 2300)
            idleRuns += runs;
        while (answeredAt.size() < local.count())
            answeredAt.push_back(at);
    }
    EXPECT_EQ(idleRuns, 0u);
    // At once, then at the first one-second tick 5000 ms after the previous attempt.
    EXPECT_EQ(answeredAt, (std::vector<uint64_t>{2300, 8000, 13000}));
    mgr->cancelRequests(&local);
}

TEST_F(UdpClientMgrApiTest, FailedStatusIsRetriedWithANewIdAndTheLateAnswerToTheOldIdIsDropped) {
    start("127.0.0.54");
    ApiTestHost::Answer notFound{"404", "Not Found", "{}"};
    ApiTestHost::Answer ok{"200", "OK", "{\"ok\":1}"};
    ok.staleFirst = true;  // an answer to the first attempt's id arrives just before
    host->script(kPath, {notFound, ok});
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), true));
    ASSERT_TRUE(pumpUntil(observer, 1));
    auto results = observer.results();
    EXPECT_EQ(results[0].response.status, "404");
    EXPECT_EQ(results[0].attempts, 1u);
    const uint64_t firstId = results[0].request.requestId;

    advance(4000);
    EXPECT_EQ(host->received().size(), 1u) << "no attempt before 5000 ms";
    advance(1000);
    ASSERT_TRUE(host->waitReceived(2, 2s));
    ASSERT_TRUE(pumpUntil(observer, 2));
    // The stale answer came first on the wire and must have been dropped; a third answer
    // would show up together with the second one.
    std::this_thread::yield();
    mgr->runDueTimers();
    results = observer.results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].response.status, "200");
    EXPECT_EQ(results[1].attempts, 1u) << "a 200 leaves the count as it was";
    EXPECT_NE(results[1].request.requestId, firstId);
    EXPECT_EQ(host->received()[1].request.requestId, results[1].request.requestId);
}

TEST_F(UdpClientMgrApiTest, UnansweredRequestTimesOutBetweenFifteenAndSixteenSeconds) {
    start("127.0.0.55");
    ApiTestHost::Answer silent;
    silent.silent = true;
    host->script(kPath, {silent});
    const uint64_t sent = tick.nowMs();
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), false));
    mgr->runDueTimers();
    ASSERT_TRUE(host->waitReceived(1, 2s));
    while (observer.count() == 0 && tick.nowMs() - sent < 20000)
        advance(250, 250);
    ASSERT_EQ(observer.count(), 1u);
    const uint64_t elapsed = tick.nowMs() - sent;
    EXPECT_GE(elapsed, 15000u);
    EXPECT_LE(elapsed, 16000u);
    const auto result = observer.results()[0];
    EXPECT_EQ(result.response.status, "-504");
    EXPECT_EQ(result.response.reason, "Gateway Timeout");
    EXPECT_EQ(result.attempts, 1u);
    advance(20000);
    EXPECT_EQ(observer.count(), 1u) << "no retry without the flag";
}

TEST_F(UdpClientMgrApiTest, ServerByeFailsTheRequestsInFlightWithBadGateway) {
    start("127.0.0.61");
    ApiTestHost::Answer silent;
    silent.silent = true;
    host->script(kPath, {silent, {"200", "OK", "{}"}});
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), true));
    mgr->runDueTimers();
    ASSERT_TRUE(host->waitReceived(1, 2s));
    host->sendBye(host->received()[0].client);
    // The bye phase lasts 500 ms of the client's clock.
    for (int step = 0; step < 20 && observer.count() == 0; ++step) {
        advance(50, 50);
        observer.waitFor(1, 20ms);
    }
    ASSERT_EQ(observer.count(), 1u);
    EXPECT_EQ(observer.results()[0].response.status, "-502");
    EXPECT_EQ(observer.results()[0].response.reason, "Bad Gateway");
    EXPECT_EQ(observer.results()[0].attempts, 1u);
    // Retried on a new connection 5000 ms after the attempt.
    advance(5000);
    ASSERT_TRUE(pumpUntil(observer, 2));
    EXPECT_EQ(observer.results()[1].response.status, "200");
    const auto received = host->received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_NE(received[0].client, received[1].client);
}

TEST_F(UdpClientMgrApiTest, UndecodableAndDuplicateAnswersAreDropped) {
    start("127.0.0.56");
    struct Case {
        const char* path;
        int lengthSkew;
        bool twice;
    } cases[] = {{"/a/longer", 1, false}, {"/a/shorter", -1, false}, {"/a/twice", 0, true}};
    for (const Case& c : cases) {
        ApiTestHost::Answer answer;
        answer.lengthSkew = c.lengthSkew;
        answer.twice = c.twice;
        host->script(c.path, {answer});
        ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(c.path), false));
    }
    // A well-formed request behind them shows that the bad answers have been handled.
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest("/a/last"), false));
    ASSERT_TRUE(pumpUntil(observer, 2));
    mgr->runDueTimers();
    const auto results = observer.results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].request.path, "/a/twice");
    EXPECT_EQ(results[1].request.path, "/a/last");
}

TEST_F(UdpClientMgrApiTest, AnswersAreMatchedByIdInTheOrderTheyArrive) {
    start("127.0.0.63");
    ApiTestHost::Answer slow{"200", "OK", "{\"slow\":1}"};
    slow.delayMs = 50;
    host->script("/slow", {slow});
    host->script("/fast", {{"200", "OK", "{\"fast\":1}"}});
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest("/slow"), false));
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest("/fast"), false));
    ASSERT_TRUE(pumpUntil(observer, 2));
    const auto results = observer.results();
    EXPECT_EQ(results[0].request.path, "/fast");
    EXPECT_EQ(results[0].response.body, "{\"fast\":1}");
    EXPECT_EQ(results[1].request.path, "/slow");
    EXPECT_EQ(results[1].response.body, "{\"slow\":1}");
}

TEST_F(UdpClientMgrApiTest, IdleConnectionShutsDownAfterFiveSecondsAndTheNextRequestMakesANewOne) {
    start("127.0.0.57");
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), false));
    ASSERT_TRUE(pumpUntil(observer, 1));
    advance(5000);
    EXPECT_EQ(host->clientByes(), 0u) << "idle for 5000 ms is not yet more than 5000 ms";
    advance(2000, 250);
    ASSERT_TRUE(host->waitClientByes(1, 2s));

    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), false));
    ASSERT_TRUE(pumpUntil(observer, 2));
    const auto received = host->received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_NE(received[0].client, received[1].client) << "a new connection, a new local port";
}

// The heartbeat may retire the idle connection while a request's host is being looked up. The
// request must then go out on a new connection: sent on the retired one, it would be dropped
// in its bye phase and wait in flight for good, with no connection left to time it out.
TEST_F(UdpClientMgrApiTest, AConnectionRetiredDuringTheLookupIsNotUsedForTheRequest) {
    start("127.0.0.10");
    // The API host's lookup at the attempt is where the test lets the heartbeat in.
    fillTheNameCache();
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), false));
    ASSERT_TRUE(pumpUntil(observer, 1));

    std::thread heartbeat;
    names.setBeforeAnswer([&](const std::string&) {
        if (heartbeat.joinable())
            return;
        // More than 5000 ms idle: the connection says bye before the lookup answers.
        heartbeat = std::thread([&] {
            tick.advance(6000);
            mgr->runDueTimers();
        });
        EXPECT_TRUE(host->waitClientByes(1, 5s));
    });
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), false));
    const bool answered = pumpUntil(observer, 2);
    if (heartbeat.joinable())
        heartbeat.join();
    names.setBeforeAnswer(nullptr);
    ASSERT_TRUE(answered) << "the request went to the connection that had said bye";
    EXPECT_EQ(observer.results().at(1).response.status, "200");
    const auto received = host->received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_NE(received[0].client, received[1].client) << "a new connection, a new local port";
}

// A line that loses the API connection while every request's host is being looked up: each
// request still goes out once, on a connection made after the loss, and is answered once.
TEST_F(UdpClientMgrApiTest, AConnectionLostAtEveryLookupLeavesEachRequestOnANewConnection) {
    start("127.0.0.50");
    fillTheNameCache();
    RefPtr<UdpConnection> used;  // the connection of the last request, kept for its loss
    beforeHandOver = [&](UdpConnection* connection) { used = RefPtr<UdpConnection>(connection); };
    names.setBeforeAnswer([&](const std::string&) {
        if (used)
            mgr->OnConnectionError(used.get(), 10060);
    });
    constexpr size_t kRequests = 4;
    for (size_t i = 0; i < kRequests; ++i) {
        ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), true));
        ASSERT_TRUE(pumpUntil(observer, i + 1)) << "request " << i;
    }
    names.setBeforeAnswer(nullptr);
    beforeHandOver = nullptr;
    mgr->runDueTimers();
    const auto results = observer.results();
    ASSERT_EQ(results.size(), kRequests);
    for (const auto& result : results) {
        EXPECT_EQ(result.response.status, "200");
        EXPECT_EQ(result.attempts, 0u);
    }
    const auto received = host->received();
    ASSERT_EQ(received.size(), kRequests);
    for (size_t i = 1; i < kRequests; ++i)
        EXPECT_NE(received[i - 1].client, received[i].client) << "a new connection each time";
}

// The API connection is lost after a request is in flight but before its bytes are handed over:
// the loss answers "-502" and queues the request again, so the failed hand-over must do neither.
TEST_F(UdpClientMgrApiTest, ALossBeforeTheHandOverAnswersAndRetriesTheRequestOnce) {
    start("127.0.0.11");
    host->script(kPath, {{"200", "OK", "{}"}});
    const char* const cases[] = {"the first request, sent by the pass on a new connection",
                                 "a request sent from the caller's thread on the open connection"};
    size_t answered = 0;
    for (const char* what : cases) {
        SCOPED_TRACE(what);
        bool lose = true;
        // The event the reactor raises when the session dies, at the worst moment.
        beforeHandOver = [&](UdpConnection* connection) {
            if (lose) {
                lose = false;
                mgr->OnConnectionError(connection, 10060);
            }
        };
        const size_t received = host->received().size();
        ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), true));
        ASSERT_TRUE(pumpUntil(observer, answered + 1));
        beforeHandOver = nullptr;
        // Retried once, 5000 ms after the attempt, on a new connection.
        advance(5000);
        ASSERT_TRUE(pumpUntil(observer, answered + 2));
        // A last request shows that nothing else was answered or sent meanwhile.
        ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest("/a/last"), false));
        ASSERT_TRUE(pumpUntil(observer, answered + 3));
        mgr->runDueTimers();
        const auto results = observer.results();
        ASSERT_EQ(results.size(), answered + 3);
        EXPECT_EQ(results[answered].response.status, "-502");
        EXPECT_EQ(results[answered].attempts, 1u);
        EXPECT_EQ(results[answered + 1].response.status, "200");
        EXPECT_EQ(results[answered + 1].attempts, 1u);
        EXPECT_EQ(results[answered + 2].request.path, "/a/last");
        EXPECT_EQ(host->received().size(), received + 2) << "the retry and the last request";
        answered = results.size();
    }
}

// A new API connection can die before the attempt that made it keeps it: its first probe
// refused (ICMP) while the attempting thread was held up. That end must not leave the dead
// connection current, where every later attempt would fail on it: the attempt fails, and its
// retry goes out on a connection of its own and is answered.
TEST_F(UdpClientMgrApiTest, AConnectionThatEndsBeforeItIsKeptIsNeverUsed) {
    start("127.0.0.64");
    host->script(kPath, {{"200", "OK", "{}"}});
    bool refuse = true;
    // What the reactor does when the session dies: the event, then the connection closes.
    beforeKeepingConnection = [&](UdpConnection* connection) {
        if (!refuse)
            return;
        refuse = false;
        mgr->OnConnectionError(connection, 10061);
        connection->close();
    };
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), true));
    ASSERT_TRUE(pumpUntil(observer, 1));
    advance(UdpClientMgr::kResendSpacingMs);
    ASSERT_TRUE(pumpUntil(observer, 2));
    // A last request shows that the retry's connection stays the current one.
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest("/a/last"), false));
    ASSERT_TRUE(pumpUntil(observer, 3));
    const auto results = observer.results();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].response.status, "-502");
    EXPECT_EQ(results[1].response.status, "200");
    EXPECT_EQ(results[1].attempts, 1u);
    EXPECT_EQ(results[2].request.path, "/a/last");
    const auto received = host->received();
    ASSERT_EQ(received.size(), 2u) << "the retry and the last request";
    EXPECT_EQ(received[0].client, received[1].client) << "one connection for both";
}

TEST_F(UdpClientMgrApiTest, FiniAnswersNothing) {
    start("127.0.0.58");
    ApiTestHost::Answer silent;
    silent.silent = true;
    host->script(kPath, {silent});
    host->script("/fails", {{"500", "Server Error", "{}"}});
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), true));  // in flight
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest("/fails"), true));
    ASSERT_TRUE(pumpUntil(observer, 1));  // the 500, now pending again
    ASSERT_TRUE(host->waitReceived(2, 2s));
    EXPECT_EQ(observer.references(), 2);
    mgr->fini();
    EXPECT_EQ(observer.count(), 1u);
    EXPECT_EQ(observer.references(), 0);
    EXPECT_FALSE(mgr->sendRequest(&observer, makeRequest(), false));
    // Initialised again, it works as before.
    ASSERT_TRUE(mgr->init(kApiName, 3000, 15));
    host->script(kPath, {{"200", "OK", "{}"}});
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), false));
    ASSERT_TRUE(pumpUntil(observer, 2));
}

TEST_F(UdpClientMgrApiTest, CancelledRequestsGetNoFurtherAttemptOrAnswer) {
    start("127.0.0.59");
    host->script("/retry", {{"503", "Busy", "{}"}});
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest("/retry"), true));
    ASSERT_TRUE(mgr->sendRequest(&other, makeRequest(), false));
    ASSERT_TRUE(pumpUntil(observer, 1));
    ASSERT_TRUE(pumpUntil(other, 1));
    mgr->cancelRequests(&observer);
    EXPECT_EQ(observer.references(), 0);
    const size_t attemptsBefore = host->received().size();
    advance(12000);
    EXPECT_EQ(observer.count(), 1u);
    // The other observer still works, and its answer shows the cancelled one sent nothing.
    ASSERT_TRUE(mgr->sendRequest(&other, makeRequest(), false));
    ASSERT_TRUE(pumpUntil(other, 2));
    EXPECT_EQ(host->received().size(), attemptsBefore + 1);
    EXPECT_EQ(observer.count(), 1u);
}

TEST_F(UdpClientMgrApiTest, CancelFromInsideTheAnswerStopsTheRetries) {
    start("127.0.0.60");
    host->script(kPath, {{"500", "Server Error", "{}"}});
    observer.setOnResult([&] { mgr->cancelRequests(&observer); });
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), true));
    ASSERT_TRUE(pumpUntil(observer, 1));
    advance(11000);
    EXPECT_EQ(observer.count(), 1u);
    EXPECT_EQ(host->received().size(), 1u);
    // The answer's reference goes once its callback has returned on the reactor thread.
    EXPECT_TRUE(waitUntil([&] { return observer.references() == 0; }));
}

TEST_F(UdpClientMgrApiTest, CancelFromInsideAnAnswerSkipsTheAnswersQueuedBehindIt) {
    start("127.0.0.62");
    names.set("nowhere.test", "");
    mgr->fini();
    ASSERT_TRUE(mgr->init("nowhere.test", 3000, 15));
    observer.setOnResult([&] { mgr->cancelRequests(&observer); });
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), true));
    ASSERT_TRUE(mgr->sendRequest(&observer, makeRequest(), true));
    ASSERT_TRUE(mgr->sendRequest(&other, makeRequest(), false));
    mgr->runDueTimers();  // one pass fails all three: "DNS Error" for each
    EXPECT_EQ(observer.count(), 1u);
    EXPECT_EQ(other.count(), 1u) << "another observer's answer is not affected";
    advance(6000);
    EXPECT_EQ(observer.count(), 1u);
    EXPECT_EQ(observer.references(), 0);
}
