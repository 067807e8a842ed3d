// The manager on the real clock against the loopback servers through a fault relay.
#include "tests/support/ApiTestHost.h"
#include "tests/support/MessageDatagram.h"
#include "tests/support/RawUdpPeer.h"
#include "tests/support/RecordingApiObserver.h"
#include "tests/support/RecordingSignalObserver.h"
#include "tests/support/SignalTestServer.h"
#include "tests/support/UdpFaultRelay.h"
#include "transport/HttpApiResponse.h"
#include "transport/MessagePacket.h"
#include "transport/UdpClientMgr.h"

#include <gtest/gtest.h>

#include <asio/ip/address_v4.hpp>

#include <string>

using namespace orvo;
using namespace std::chrono_literals;
using Kind = RecordingSignalObserver::Kind;

namespace {

const char kLoopback[] = "127.0.0.1";
const char kSession[] = "room1";

// The relay's port that faces the servers, as an endpoint they can greet; the manager is pointed
// at clientSidePort instead.
MessageServer::Endpoint relayServerSide(const UdpFaultRelay& relay) {
    return MessageServer::Endpoint(asio::ip::make_address_v4(kLoopback),
                                   relay.serverSidePort());
}

class LossyLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay.start());
        mgr = UdpClientMgr::create();
    }
    void TearDown() override {
        // The manager was handed pointers to the fixture's observers, so it is shut down here,
        // while they still exist.
        mgr->fini();
        mgr->Release();
    }
    // Applies the rate to each direction on its own: at 0.2 a packet and its reply both get
    // through untouched in only 0.8 * 0.8 = 64 percent of cases.
    void setLoss(double rate) {
        UdpFaultRelay::Faults faults;
        faults.dropRate = rate;
        relay.setFaults(UdpFaultRelay::kToServer, faults);
        relay.setFaults(UdpFaultRelay::kToClient, faults);
    }
    void connectSignalling(SignalTestServer& server, uint32_t timeoutSeconds) {
        server.greet(relayServerSide(relay));
        // The address given to init is where API calls go. Signalling takes its own from
        // connectSession, so the tests using this helper need nothing listening on port 3000.
        ASSERT_TRUE(mgr->init(kLoopback, 3000, timeoutSeconds));
        ASSERT_TRUE(mgr->connectSession(&signals, kSession, kLoopback, relay.clientSidePort()));
        ASSERT_TRUE(signals.waitFor(Kind::Connected, 1));
    }

    UdpFaultRelay relay{11};
    UdpClientMgr* mgr = nullptr;
    RecordingApiObserver answers;
    RecordingSignalObserver signals;
};

} // namespace

TEST_F(LossyLoopbackTest, TwoHundredApiCallsAtTwentyPercentLossAreAnsweredOnceInOrder) {
    ApiTestHost host(kLoopback, 0);
    ASSERT_TRUE(host.bound());
    host.greet(relayServerSide(relay));
    setLoss(0.2);
    ASSERT_TRUE(mgr->init(kLoopback, relay.clientSidePort(), 15));
    constexpr size_t kCalls = 200;
    for (size_t i = 0; i < kCalls; ++i) {
        HttpApiRequest request;
        request.host = kLoopback;
        request.path = "/ClientAPI/v3/getconfig";
        request.query = "n=" + std::to_string(i);
        // Comes back with the recorded result, which lets the loop below check the order of the
        // answers.
        request.userValue = i;
        ASSERT_TRUE(mgr->sendRequest(&answers, request, false));
    }
    ASSERT_TRUE(answers.waitFor(kCalls, 20s)) << answers.count();
    const auto results = answers.results();
    for (size_t i = 0; i < kCalls; ++i) {
        EXPECT_EQ(results[i].request.userValue, i);
        EXPECT_EQ(results[i].response.status, "200");
        // The count stays at zero although packets were dropped: the loss is made good without the
        // request counting as tried again.
        EXPECT_EQ(results[i].attempts, 0u);
    }
    // Without at least one dropped packet the checks above would prove nothing about loss.
    EXPECT_GT(relay.counts(UdpFaultRelay::kToServer).dropped, 0u);
    EXPECT_EQ(host.received().size(), kCalls) << "every request reached the host once";
}

TEST_F(LossyLoopbackTest, CancelWhileAnswersStreamInLeavesNoAnswerAfterItReturns) {
    ApiTestHost host(kLoopback, 0);
    ASSERT_TRUE(host.bound());
    host.greet(relayServerSide(relay));
    ASSERT_TRUE(mgr->init(kLoopback, relay.clientSidePort(), 15));
    HttpApiRequest request;
    request.host = kLoopback;
    request.path = "/ClientAPI/v3/getconfig";
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(mgr->sendRequest(&answers, request, false));
    // Waits for a few answers only, so that the cancel falls into the stream and not before or
    // after it.
    ASSERT_TRUE(answers.waitFor(10));
    mgr->cancelRequests(&answers);
    // Read once cancelRequests has returned: the count may be anything from 10 to 300, but it must
    // not grow from here on.
    const size_t atCancel = answers.count();
    // A send pass still running may hold the dropped requests for a moment.
    EXPECT_TRUE(answers.waitReferences(0));
    // Answers come back in request order, so once the later caller has its answer every
    // answer to the cancelled ones has come and gone.
    RecordingApiObserver later;
    ASSERT_TRUE(mgr->sendRequest(&later, request, false));
    ASSERT_TRUE(later.waitFor(1));
    // This observer is a local and goes away before TearDown shuts the manager down, so the
    // manager's references to it must be gone first.
    EXPECT_TRUE(later.waitReferences(0));
    EXPECT_EQ(answers.count(), atCancel);
}

TEST_F(LossyLoopbackTest, AnswersFromAnyOtherAddressOrPortAreNeverDelivered) {
    ApiTestHost host(kLoopback, 0);
    ASSERT_TRUE(host.bound());
    host.greet(relayServerSide(relay));
    ApiTestHost::Answer silent;
    silent.silent = true;
    // The host receives the request but stays quiet, which keeps it in flight until the test
    // answers by hand.
    host.script("/late", {silent});
    ASSERT_TRUE(mgr->init(kLoopback, relay.clientSidePort(), 15));
    HttpApiRequest request;
    request.host = kLoopback;
    request.path = "/late";
    ASSERT_TRUE(mgr->sendRequest(&answers, request, false));
    // The request id and the client's address are known only from what the host received, and both
    // answers below need the id.
    ASSERT_TRUE(host.waitReceived(1, 5s));
    const auto received = host.received()[0];

    // A well-formed answer to the request in flight, from a socket that is not the server.
    HttpApiResponse forged;
    forged.requestId = received.request.requestId;
    forged.status = "200";
    forged.body = "forged";
    const std::vector<uint8_t> body = forged.encode();
    MessagePacketHeader header;
    header.marker = true;
    header.type = MessagePacket::kTypeApi;
    RawUdpPeer stranger;
    // Goes straight to the client's port, past the relay. Id, type and framing fit the pending
    // request, so only the sender's address gives it away.
    stranger.sendTo(relay.clientPort(),
                    MessageDatagram::encode(header, std::string(body.begin(), body.end()), 0));

    ApiTestHost::Answer real;
    real.body = "real";
    host.answer(received.client, received.request.requestId, real);
    // The forged answer was sent first; had it been accepted, it would be the first result and its
    // body would read "forged".
    ASSERT_TRUE(answers.waitFor(1));
    EXPECT_EQ(answers.results()[0].response.body, "real");
}

TEST_F(LossyLoopbackTest, ThousandSignallingMessagesAtTwentyPercentLossAreAckedOnceInOrder) {
    SignalTestServer server(kLoopback);
    ASSERT_TRUE(server.bound());
    // Set before connecting, so the connection itself has to be made over the lossy link too.
    setLoss(0.2);
    connectSignalling(server, 15);
    constexpr size_t kMessages = 1000;
    for (size_t i = 0; i < kMessages; ++i) {
        SignalMessage message;
        message.event = "publish";
        message.args = "[{\"n\":" + std::to_string(i) + "}]";
        message.userValue = i;
        ASSERT_TRUE(mgr->sendMessage(kSession, message, true));
    }
    ASSERT_TRUE(server.waitReceived(1, 5s));
    // The server needs a client address to notify, and the test takes it from the first message
    // that arrived.
    const auto client = server.received()[0].client;
    constexpr size_t kNotifications = 50;
    for (size_t i = 0; i < kNotifications; ++i)
        server.notify(client, "onAddStream", "[" + std::to_string(i) + "]");
    ASSERT_TRUE(signals.waitFor(Kind::Ack, kMessages, 30s)) << signals.count(Kind::Ack);
    ASSERT_TRUE(signals.waitFor(Kind::Notify, kNotifications, 10s));
    // Acks and notifications may interleave in any way, so each kind has its own counter and is
    // checked for order only within itself.
    size_t acks = 0;
    size_t notifications = 0;
    for (const auto& event : signals.events()) {
        if (event.kind == Kind::Ack) {
            EXPECT_EQ(event.sent.userValue, acks++);
            EXPECT_EQ(event.message.event, "publish-ack");
        } else if (event.kind == Kind::Notify) {
            // The decoded text has a blank after the bracket: "[7]" as sent is compared with "[
            // 7]".
            EXPECT_EQ(event.message.args, "[ " + std::to_string(notifications++) + "]");
        }
    }
    EXPECT_EQ(acks, kMessages);
    EXPECT_EQ(notifications, kNotifications);
    EXPECT_EQ(server.received().size(), kMessages);
}

TEST_F(LossyLoopbackTest, BlackholedServerGivesOnErrorAndAServerByeGivesOnBye) {
    {
        SignalTestServer server(kLoopback);
        ASSERT_TRUE(server.bound());
        connectSignalling(server, 1);  // silence limit 1500 ms
        UdpFaultRelay::Faults blackhole;
        blackhole.blackhole = true;
        // Cuts only the way back: the client can still send, but hears nothing more and must give
        // up by itself.
        relay.setFaults(UdpFaultRelay::kToClient, blackhole);
        ASSERT_TRUE(signals.waitFor(Kind::Error, 1, 5s));
        EXPECT_EQ(signals.events().back().code, 10060);
        EXPECT_EQ(signals.events().back().name, kSession);
    }
    // A second relay without faults, because the first one still swallows everything bound for the
    // client.
    UdpFaultRelay direct{12};
    ASSERT_TRUE(direct.start());
    SignalTestServer server(kLoopback);
    server.greet(relayServerSide(direct));
    // The same session name is used again below, so the failed session is closed first.
    mgr->closeSession(kSession);
    ASSERT_TRUE(mgr->connectSession(&signals, kSession, kLoopback, direct.clientSidePort()));
    // The observer has kept its events from the first half, so this connection is its second.
    ASSERT_TRUE(signals.waitFor(Kind::Connected, 2));
    SignalMessage join;
    join.event = "joinRoom";
    join.args = "[null]";
    ASSERT_TRUE(mgr->sendMessage(kSession, join, true));
    // The bye needs the client's address, which the server has only after a message came in.
    ASSERT_TRUE(server.waitReceived(1, 5s));
    server.sendBye(server.received()[0].client);
    ASSERT_TRUE(signals.waitFor(Kind::Bye, 1, 5s));
    // Still the one error from the blackhole: a bye is reported as its own kind and adds none.
    EXPECT_EQ(signals.count(Kind::Error), 1u);
}
