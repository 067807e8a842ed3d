/*
 * Tests one UdpConnection directly on a Reactor, below the level of sessions and message ids.
 * SetUp() starts the reactor and creates the connection, but each test connects by itself, since
 * refusals before and during connect() are part of what is checked. Outcomes are noted as short
 * strings by the observer and awaited there, while advance() moves the clock and fires the timers
 * on the test's own thread. The server withholds its acks, so what it received is the whole result
 * of a send.
 */
#include "platform/thread/ManualTickSource.h"
#include "platform/netkit/Reactor.h"
#include "tests/support/SignalTestServer.h"
#include "transport/MessagePacket.h"
#include "transport/UdpConnection.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// Records the connection's events; lives on the stack, so its count never deletes it.
class ConnectionEvents : public IUdpConnectionObserver {
public:
    int AddRef() override { return 2; }
    int Release() override { return 1; }
    void OnConnectionOk(UdpConnection*) override { note("ok"); }
    // The body is copied into the note, so nothing of the packet is needed once the callback
    // returns.
    void OnConnectionRecv(UdpConnection*, MessagePacket* packet) override {
        note("recv:" + std::string(reinterpret_cast<const char*>(packet->body()),
                                   packet->bodySize()));
    }
    void OnConnectionError(UdpConnection*, int code) override {
        note("error:" + std::to_string(code));
    }
    void OnConnectionBye(UdpConnection*) override { note("bye"); }
    void OnConnectionTick(UdpConnection*) override {}

    // Looks through everything noted so far and removes nothing, so an event that came before the
    // call counts too. A deadline of zero makes it a plain check of the present state.
    bool waitFor(const std::string& event, std::chrono::milliseconds deadline = 5s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] {
            for (const auto& seen : events_)
                if (seen == event)
                    return true;
            return false;
        });
    }

private:
    void note(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }

    // Guards the event list, which callbacks extend while the test's thread searches it.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// A connection on a reactor whose timers the test fires, to a signalling server that only
// records (acks withheld for every event used here).
class UdpConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.bound());
        server.withholdAcks("m", true);
        ASSERT_TRUE(reactor.start());
        connection = UdpConnection::create();
    }
    // The connection is closed and released while the reactor it uses is still running; the
    // reactor stops last.
    void TearDown() override {
        connection->close();
        connection->Release();
        reactor.stop();
    }
    bool sendText(const std::string& text) {
        return connection->sendMessage(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // Moves by whole steps and so rounds up: 120 with a step of 50 would move the clock by 150.
    // The callers pass multiples of their step.
    void advance(uint64_t ms, uint64_t step = 50) {
        for (uint64_t done = 0; done < ms; done += step) {
            tick.advance(step);
            reactor.runDueTimers();
        }
    }

    SignalTestServer server{"127.0.0.85"};
    ManualTickSource tick;
    // Declared after the clock whose address it takes, so it is also destroyed before it.
    Reactor reactor{{1, &tick, true}};
    ConnectionEvents events;
    UdpConnection* connection = nullptr;
};

} // namespace

TEST_F(UdpConnectionTest, RefusesBadArgumentsAndSendsWhileNotConnected) {
    EXPECT_FALSE(sendText("[-1, \"m\", null]"));
    // A refused connect() must leave the connection unused, since the valid call below has to
    // succeed on the same object. Once that is accepted, a further connect() is refused.
    EXPECT_FALSE(connection->connect(nullptr, &reactor, "127.0.0.85", server.port(), "", 5));
    EXPECT_FALSE(connection->connect(&events, nullptr, "127.0.0.85", server.port(), "", 5));
    EXPECT_FALSE(connection->connect(&events, &reactor, "", server.port(), "", 5));
    EXPECT_FALSE(connection->connect(&events, &reactor, "127.0.0.85", 0, "", 5));
    ASSERT_TRUE(connection->connect(&events, &reactor, "127.0.0.85", server.port(), "", 5));
    EXPECT_FALSE(connection->connect(&events, &reactor, "127.0.0.85", server.port(), "", 5));
    // Both halves of an empty message are refused: a length without data, and data without a
    // length.
    EXPECT_FALSE(connection->sendMessage(nullptr, 4));
    EXPECT_FALSE(connection->sendMessage(reinterpret_cast<const uint8_t*>("x"), 0));
    EXPECT_FALSE(sendText(std::string(UdpMessageSession::kMaxMessageBytes + 1, 'x')))
        << "a message the session can never take is not queued either";
}

TEST_F(UdpConnectionTest, MessagesKeepTheirOrderWhetherOrNotTheyWaitedInTheQueue) {
    ASSERT_TRUE(connection->connect(&events, &reactor, "127.0.0.85", server.port(), "", 5));
    // Sent before the session is ready: queued, then flushed in order before OnConnectionOk.
    constexpr int kMessages = 500;  // past the 380 unacknowledged packets the session takes
    // With 500 messages against 380 packets, some must wait in the queue even after the session is
    // ready, so order is tested across the change from queue to session.
    for (int i = 0; i < kMessages; ++i)
        ASSERT_TRUE(sendText("[-1, \"m\", " + std::to_string(i) + "]"));
    ASSERT_TRUE(events.waitFor("ok"));
    // The clock moves so that the pacer grants credit and the session's timer resends.
    for (int round = 0; round < 500 && !server.waitReceived(kMessages, 5ms); ++round)
        advance(20, 20);
    // An exact count, so a resent packet delivered as a second message would fail here as a
    // missing one would.
    ASSERT_EQ(server.received().size(), static_cast<size_t>(kMessages));
    const auto received = server.received();
    for (int i = 0; i < kMessages; ++i)
        ASSERT_EQ(received[i].text, "[-1, \"m\", " + std::to_string(i) + "]");
}

TEST_F(UdpConnectionTest, QueueStopsTakingMessagesOnceItHoldsSixtyFourMebibytes) {
    server.setSilent(true);  // nothing is acknowledged, so the session fills up and refuses
    ASSERT_TRUE(connection->connect(&events, &reactor, "127.0.0.85", server.port(), "", 5));
    ASSERT_TRUE(events.waitFor("ok"));
    const std::string big(4u * 1024 * 1024, 'b');
    // This message fills the session and does not count towards the queue, so the loop below
    // starts from an empty queue.
    ASSERT_TRUE(sendText(big)) << "taken by the session";
    // Sixteen messages of 4 MiB make 64 MiB. The one that brings the queue exactly to its limit is
    // still taken; after it even a short text is refused.
    for (uint32_t queued = 0; queued < UdpConnection::kQueueLimitBytes; queued += big.size())
        ASSERT_TRUE(sendText(big)) << "queued";
    EXPECT_FALSE(sendText("[-1, \"m\", null]")) << "the limit is reached";
    connection->close();
    EXPECT_FALSE(sendText("[-1, \"m\", null]")) << "closed";
}

TEST_F(UdpConnectionTest, SilentServerEndsTheConnectionWithCode10060) {
    ASSERT_TRUE(connection->connect(&events, &reactor, "127.0.0.85", server.port(), "", 1));
    ASSERT_TRUE(events.waitFor("ok"));
    // Silenced only after the connection is up, so the error comes from an established session and
    // not from a failed start.
    server.setSilent(true);
    advance(1600);
    ASSERT_TRUE(events.waitFor("error:10060"));
    EXPECT_FALSE(sendText("[-1, \"m\", null]"));
}

TEST_F(UdpConnectionTest, ShutdownSendsTheByeAndEndsWithOnConnectionBye) {
    ASSERT_TRUE(connection->connect(&events, &reactor, "127.0.0.85", server.port(), "", 5));
    ASSERT_TRUE(events.waitFor("ok"));
    ASSERT_TRUE(connection->shutdown());
    // The bye goes out before the clock has moved at all; only the end of the phase depends on a
    // timer.
    ASSERT_TRUE(server.waitClientByes(1, 2s));
    // Stops at 400 ms, short of the 500 ms phase; the next 200 bring the clock to 600 and past it.
    advance(400);
    EXPECT_FALSE(events.waitFor("bye", 0ms)) << "the bye phase lasts 500 ms";
    advance(200);
    ASSERT_TRUE(events.waitFor("bye"));
    EXPECT_FALSE(sendText("[-1, \"m\", null]"));
    EXPECT_FALSE(connection->shutdown()) << "a closed connection stays closed";
}
