/*
 * Drives UdpClientMgr through its public calls against a signalling server on loopback, and judges
 * each outcome by what the observer recorded and what the server received. A test calls start()
 * first, which builds the server, scripts the name lookup and creates the manager, and then
 * connect(), which returns once the session is up. The manager's clock stands still except inside
 * advance(), so timeouts and bye phases pass only when a test moves it. Packets still travel over
 * real sockets, which is why results are awaited with waitFor() and waitReceived() before they are
 * compared.
 */
#include "platform/thread/ManualTickSource.h"
#include "tests/support/RecordingSignalObserver.h"
#include "tests/support/ScriptedNameResolver.h"
#include "tests/support/SignalTestServer.h"
#include "transport/UdpClientMgr.h"

#include <gtest/gtest.h>

#include <memory>

using namespace orvo;
using namespace std::chrono_literals;
using Kind = RecordingSignalObserver::Kind;

namespace {

const char kSession[] = "room1";
const char kServerName[] = "signal.test";

// The user value and text are markers: they never show in the text the server receives, so finding
// them in an ack's sent copy proves that the copy was kept on the client side.
SignalMessage makeMessage(const std::string& event, const std::string& args = "[null]") {
    SignalMessage message;
    message.event = event;
    message.args = args;
    message.userValue = 7;
    message.userText = "carried";
    return message;
}

// The manager on a manual clock against a signalling server of its own loopback address.
class UdpClientMgrSessionTest : public ::testing::Test {
protected:
    void start(const std::string& serverAddress, uint32_t timeoutSeconds = 15) {
        server = std::make_unique<SignalTestServer>(serverAddress);
        ASSERT_TRUE(server->bound()) << serverAddress;
        // The lookup must be scripted before the first connectSession(), which refuses a name it
        // cannot resolve.
        names.set(kServerName, serverAddress);
        UdpClientMgr::Options options;
        options.names = &names;
        options.tick = &tick;
        // Timers fire only from runDueTimers(), so no timeout can strike between two steps of a
        // test.
        options.timersByHand = true;
        mgr = UdpClientMgr::create(options);
        ASSERT_TRUE(mgr->init("api.test", 3000, timeoutSeconds));
    }
    // Runs before the fixture's members are destroyed, so the resolver, clock and observer outlive
    // the manager that was given their addresses. The manager stays null if start() stopped early.
    void TearDown() override {
        if (mgr) {
            mgr->fini();
            mgr->Release();
        }
    }
    void connect(RecordingSignalObserver& who, const std::string& name = kSession) {
        // Counted before the call because the event may arrive before connectSession() returns. An
        // observer that is connecting again already holds one Connected event, so the wait is then
        // for the second.
        const size_t before = who.count(Kind::Connected);
        ASSERT_TRUE(mgr->connectSession(&who, name, kServerName, server->port()));
        ASSERT_TRUE(who.waitFor(Kind::Connected, before + 1));
    }
    // Moves the clock in steps, firing what is due and giving the sockets a moment.
    void advance(uint64_t ms, uint64_t step = 50) {
        // The last step is cut to what is left, so the clock moves by exactly ms: 120 with a step
        // of 50 goes 50, 50, 20. The step must be above zero for the loop to end.
        for (uint64_t done = 0; done < ms; done += step) {
            tick.advance(std::min(step, ms - done));
            mgr->runDueTimers();
        }
    }

    ScriptedNameResolver names;
    ManualTickSource tick;
    std::unique_ptr<SignalTestServer> server;
    // Counted by reference, so it is given back with Release() and not deleted.
    UdpClientMgr* mgr = nullptr;
    RecordingSignalObserver observer;
};

} // namespace

TEST_F(UdpClientMgrSessionTest, AckedMessageComesBackWithItsSentCopyAndTheCopyOfTheReplyIsDropped) {
    start("127.0.0.71");
    server->setAckTwice(true);
    connect(observer);
    EXPECT_EQ(observer.events()[0].name, kSession);
    ASSERT_TRUE(mgr->sendMessage(kSession, makeMessage("subscribe"), true));
    ASSERT_TRUE(observer.waitFor(Kind::Ack, 1));
    ASSERT_TRUE(mgr->sendMessage(kSession, makeMessage("leaveRoom"), true));
    ASSERT_TRUE(observer.waitFor(Kind::Ack, 2));

    const auto received = server->received();
    ASSERT_EQ(received.size(), 2u);
    const auto events = observer.events();
    const auto& ack = events[1];
    ASSERT_EQ(ack.kind, Kind::Ack);
    // On the wire the arguments lose their opening bracket and follow the quoted event: id 1 with
    // "[null]" becomes [1, "subscribe", null].
    EXPECT_EQ(received[0].text, "[" + std::to_string(ack.sent.id) + ", \"subscribe\", null]");
    EXPECT_GT(ack.sent.id, 0);
    EXPECT_EQ(ack.sent.event, "subscribe");
    EXPECT_EQ(ack.sent.userValue, 7u);
    EXPECT_EQ(ack.sent.userText, "carried");
    EXPECT_EQ(ack.message.id, ack.sent.id);
    EXPECT_EQ(ack.message.event, "subscribe-ack");
    // Received arguments are a bracket set before all that follows the second comma, so the space
    // after that comma stays.
    EXPECT_EQ(ack.message.args, "[ null]");
    EXPECT_EQ(ack.message.sendTick, ack.sent.sendTick);
    // The duplicate of the first reply would have arrived before the second reply.
    EXPECT_EQ(events[2].message.event, "leaveRoom-ack");
    EXPECT_EQ(observer.count(Kind::Ack), 2u);
}

TEST_F(UdpClientMgrSessionTest, RepliesMustMatchIdAndEventAndNotificationsHaveNegativeIds) {
    start("127.0.0.72");
    // The request has to stay unanswered, so that the handwritten replies below meet an id that is
    // still awaited.
    server->withholdAcks("subscribe", true);
    connect(observer);
    ASSERT_TRUE(mgr->sendMessage(kSession, makeMessage("subscribe"), true));
    ASSERT_TRUE(mgr->sendMessage(kSession, makeMessage("publish", "[1, 2]"), false));
    ASSERT_TRUE(server->waitReceived(2, 2s));
    const auto received = server->received();
    const int64_t id = received[0].message.id;
    EXPECT_EQ(received[1].text, "[-1, \"publish\", 1, 2]") << "no ack wanted: id -1";

    const auto client = received[0].client;
    const std::string idText = std::to_string(id);
    // Only two messages were sent, so an id this far ahead belongs to no request.
    const std::string unknownId = std::to_string(id + 1000);
    // The first six texts must be dropped without using up the awaited request, because the last
    // text answers that same id and still has to find it. The blanks and line breaks around the
    // last text are allowed.
    struct Case {
        std::string text;
        bool delivered;
    } cases[] = {
        {"[" + idText + ", \"publish-ack\", null]", false},  // wrong event for the id
        {"[" + unknownId + ", \"subscribe-ack\", null]", false},  // nothing awaited
        {"[" + idText + ", \"\", null]", false},                  // empty event
        {"[" + idText + " \"subscribe-ack\"]", false},             // one comma too few
        {"[" + idText + ", \"subscribe-ack\"]", false},            // no arguments after it
        {"[-1, onAddStream, {}]", false},                          // event not quoted
        {"[-1, \"onAddStream\", {\"stream\":\"s1\"}]", true},
        {" \n[" + idText + ", \"subscribe-ack\", {\"code\":0}]\n ", true},
    };
    for (const Case& c : cases)
        server->sendText(client, c.text);
    // The ack belongs to the last text sent. With messages delivered in order, the earlier ones
    // have been judged by then, and the event total shows whether a bad one got through.
    ASSERT_TRUE(observer.waitFor(Kind::Ack, 1));
    const auto events = observer.events();
    ASSERT_EQ(events.size(), 3u) << "connected, one notification, one ack";
    EXPECT_EQ(events[1].kind, Kind::Notify);
    EXPECT_EQ(events[1].message.event, "onAddStream");
    EXPECT_EQ(events[1].message.args, "[ {\"stream\":\"s1\"}]");
    EXPECT_EQ(events[2].message.args, "[ {\"code\":0}]");
    EXPECT_EQ(events[2].sent.event, "subscribe");
}

TEST_F(UdpClientMgrSessionTest, NamedSessionsAreMadeOnceAndUnknownNamesRefuse) {
    start("127.0.0.73");
    // None of these refusals may leave a session behind under the name: connect() below would then
    // find the name taken and wait in vain for its Connected event.
    EXPECT_FALSE(mgr->connectSession(nullptr, kSession, kServerName, server->port()));
    EXPECT_FALSE(mgr->connectSession(&observer, "", kServerName, server->port()));
    EXPECT_FALSE(mgr->connectSession(&observer, kSession, "", server->port()));
    EXPECT_FALSE(mgr->connectSession(&observer, kSession, kServerName, 0));
    EXPECT_FALSE(mgr->connectSession(&observer, kSession, "unknown.test", server->port()));
    connect(observer);
    // A name in use is accepted again but no second session is made. The ack exchange further down
    // gives a second Connected event time to show before the count is checked.
    EXPECT_TRUE(mgr->connectSession(&observer, kSession, kServerName, server->port()));
    EXPECT_FALSE(mgr->sendMessage("other", makeMessage("joinRoom"), true));
    EXPECT_FALSE(mgr->sendMessage(kSession, makeMessage(""), true)) << "invalid message";
    // Arguments must come as a bracketed list; a bare null is refused before anything is sent.
    EXPECT_FALSE(mgr->sendMessage(kSession, makeMessage("joinRoom", "null"), true));
    ASSERT_TRUE(mgr->sendMessage(kSession, makeMessage("joinRoom"), true));
    ASSERT_TRUE(observer.waitFor(Kind::Ack, 1));
    EXPECT_EQ(observer.count(Kind::Connected), 1u) << "one session";
}

TEST_F(UdpClientMgrSessionTest, SilentServerGivesOnErrorAndTheNameRefusesUntilReconnected) {
    start("127.0.0.74", 2);  // silence limit 3000 ms
    connect(observer);
    server->setSilent(true);
    // Passes the 3000 ms limit with 200 ms to spare, in steps of 50 so that timers which set
    // themselves again keep running on the way.
    advance(3200);
    ASSERT_TRUE(observer.waitFor(Kind::Error, 1));
    const auto events = observer.events();
    EXPECT_EQ(events.back().code, 10060);
    EXPECT_EQ(events.back().name, kSession);
    EXPECT_FALSE(mgr->sendMessage(kSession, makeMessage("joinRoom"), true));
    // True here means only that the name is taken: the Connected count stays at 1, so nothing was
    // started.
    EXPECT_TRUE(mgr->connectSession(&observer, kSession, kServerName, server->port()))
        << "the ended session still holds the name";
    EXPECT_EQ(observer.count(Kind::Connected), 1u);

    server->setSilent(false);
    // Frees the name. Without it the next connect() would get true from the dead session and never
    // see a new Connected event.
    mgr->closeSession(kSession);
    connect(observer);
    ASSERT_TRUE(mgr->sendMessage(kSession, makeMessage("joinRoom"), true));
    EXPECT_TRUE(observer.waitFor(Kind::Ack, 1));
}

TEST_F(UdpClientMgrSessionTest, ServerByeGivesOnBye) {
    start("127.0.0.75");
    connect(observer);
    // The server learns the client's endpoint from a message, so one must arrive before a bye can
    // be addressed to it.
    ASSERT_TRUE(mgr->sendMessage(kSession, makeMessage("joinRoom"), true));
    ASSERT_TRUE(observer.waitFor(Kind::Ack, 1));
    server->sendBye(server->received()[0].client);
    // The bye comes over a real socket while the session's timers follow the manual clock, so each
    // round moves both: 50 ms of clock, then up to 10 ms of real waiting. Forty rounds allow 2000
    // ms of clock.
    for (int step = 0; step < 40 && observer.count(Kind::Bye) == 0; ++step) {
        advance(50);
        observer.waitFor(Kind::Bye, 1, 10ms);
    }
    ASSERT_EQ(observer.count(Kind::Bye), 1u);
    EXPECT_EQ(observer.events().back().name, kSession);
    EXPECT_FALSE(mgr->sendMessage(kSession, makeMessage("joinRoom"), true));
}

TEST_F(UdpClientMgrSessionTest, ClosedSessionSendsItsByeButReportsNothingToANewSessionOfTheName) {
    start("127.0.0.76");
    // Keeps the request open at the close, so that a late reply has something it could wrongly
    // match.
    server->withholdAcks("joinRoom", true);
    connect(observer);
    ASSERT_TRUE(mgr->sendMessage(kSession, makeMessage("joinRoom"), true));
    ASSERT_TRUE(server->waitReceived(1, 2s));
    // Remembered now, because the late reply must go to the old session's endpoint and not to the
    // new one's.
    const auto oldClient = server->received()[0].client;
    mgr->closeSession(kSession);
    // Taken after the close, so that everything later is measured from here: one Connected event
    // so far, and three events in the end.
    const size_t eventsAtClose = observer.events().size();
    EXPECT_FALSE(mgr->sendMessage(kSession, makeMessage("joinRoom"), true));

    // The same name again, while the old session is still in its bye phase.
    server->withholdAcks("joinRoom", false);
    ASSERT_TRUE(mgr->connectSession(&observer, kSession, kServerName, server->port()));
    ASSERT_TRUE(observer.waitFor(Kind::Connected, 2));
    // A late reply to the old session must not reach anyone.
    server->sendText(oldClient, "[" + std::to_string(server->received()[0].message.id) +
                                    ", \"joinRoom-ack\", null]");
    // Carries the old session through its bye phase while the new one is running under the same
    // name.
    advance(1000);
    ASSERT_TRUE(server->waitClientByes(1, 2s)) << "the bye still goes out";
    ASSERT_TRUE(mgr->sendMessage(kSession, makeMessage("joinRoom"), true));
    ASSERT_TRUE(observer.waitFor(Kind::Ack, 1));
    const auto events = observer.events();
    ASSERT_EQ(events.size(), eventsAtClose + 2) << "connected and the new session's ack only";
    EXPECT_EQ(events.back().kind, Kind::Ack);
    // The newest message at the server is the new session's request, so equal ids rule out an ack
    // that belongs to the old one.
    EXPECT_EQ(events.back().message.id, server->received().back().message.id);
    mgr->closeSession(kSession);
    advance(1000);
    // The server's count runs on: one bye from the old session and one from the new. Closing from
    // this side is never told to the observer as a Bye.
    ASSERT_TRUE(server->waitClientByes(2, 2s));
    EXPECT_EQ(observer.count(Kind::Bye), 0u);
}

TEST_F(UdpClientMgrSessionTest, FiniClosesSessionsWithoutEventsAndReleasesTheObserver) {
    start("127.0.0.77");
    connect(observer);
    // Two sessions share one observer, so fini() meets one that is live and one that is closing,
    // and has to give back the references of both.
    connect(observer, "room2");
    mgr->closeSession("room2");  // in its bye phase at fini
    const size_t eventsBefore = observer.events().size();
    mgr->fini();
    // Checked with no wait or clock step in between: the references must be gone when fini()
    // returns.
    EXPECT_EQ(observer.references(), 0);
    EXPECT_EQ(observer.events().size(), eventsBefore);
    EXPECT_FALSE(mgr->sendMessage(kSession, makeMessage("joinRoom"), true));
    EXPECT_FALSE(mgr->connectSession(&observer, kSession, kServerName, server->port()));
}

// A server that keeps the session alive but answers nothing: the kept copies stop at their
// bound and the session ends as one gone silent, so the channel takes another line. Answered
// copies are let go, so a server that answers never meets the bound, however much is sent.
TEST_F(UdpClientMgrSessionTest, UnansweredMessagesEndTheSessionAtTheirBoundAnsweredOnesNever) {
    start("127.0.0.175");
    // The tag is kept with the copy but not sent: the bound is met without loading the wire.
    SignalMessage message = makeMessage("publish");
    message.userText.assign(1u << 20, 't');
    // With a bound of 64 MiB and 1 MiB a copy this gives 128 sends, twice what could be kept if
    // answered copies were not let go.
    const size_t sends = 2 * UdpSignalSession::kMaxAwaitingBytes / message.userText.size();
    struct Case {
        const char* name;
        bool answered;
    } cases[] = {{"answered", true}, {"unanswered", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSignalObserver who;
        server->withholdAcks("publish", !c.answered);
        // The server serves both cases and its list keeps growing, so the second case counts from
        // where the first ended.
        const size_t receivedBefore = server->received().size();
        connect(who);
        size_t accepted = 0;
        while (accepted < sends && mgr->sendMessage(kSession, message, true)) {
            ++accepted;
            // Fewer than 64 sends of 5 ms move the clock by less than 320 ms, far below the
            // silence limit, so in the unanswered case it is the bound that ends the session and
            // not the clock.
            advance(5, 5);  // the pacer's credit
            if (c.answered) {
                // Waiting for each ack before the next send leaves at most one copy kept at a
                // time.
                ASSERT_TRUE(who.waitFor(Kind::Ack, accepted));
            }
        }
        if (c.answered) {
            EXPECT_EQ(accepted, sends);
            EXPECT_EQ(who.count(Kind::Error), 0u);
        } else {
            // 64 MiB of copies: not quite 64 of a mebibyte and its record.
            EXPECT_GE(accepted, 60u);
            // Each copy takes its mebibyte plus a record, so 64 of them would pass 64 MiB. The
            // lower limit of 60 leaves room for a record of up to about 68 KiB.
            EXPECT_LT(accepted, 64u);
            ASSERT_TRUE(who.waitFor(Kind::Error, 1));
            EXPECT_EQ(who.events().back().code, 10060);
            // This send wants no ack, so a full store of copies alone would not explain the
            // refusal.
            EXPECT_FALSE(mgr->sendMessage(kSession, message, false)) << "the session is over";
            // The refused message never went out.
            ASSERT_TRUE(server->waitReceived(receivedBefore + accepted, 2s));
            EXPECT_EQ(server->received().size(), receivedBefore + accepted);
        }
        // The next case uses the same name, which has to be free for its connect() to start a
        // session.
        mgr->closeSession(kSession);
    }
}
