#include "tests/support/MessageDatagram.h"
#include "tests/support/RawUdpPeer.h"
#include "tests/support/RecordingMessageObserver.h"
#include "tests/support/RelayedSessionPair.h"
#include "tests/support/WaitUntil.h"
#include "transport/MessagePacket.h"
#include "transport/UdpMessageSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace orvo;
using Records = RecordingMessageObserver::Records;

namespace {

constexpr auto kTransferDeadline = std::chrono::seconds(30);

std::string messageOf(size_t size, size_t seed) {
    std::string message(size, '\0');
    uint32_t state = static_cast<uint32_t>(seed * 2654435761u + 1);
    for (char& c : message) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return message;
}

// Two real sessions on the system clock, one each side of a fault relay on loopback.
struct MessageSessionLoopback : ::testing::Test {
    void open(uint32_t timeoutSeconds = 10) { ASSERT_TRUE(pair.open(timeoutSeconds)); }

    static void sendAll(UdpMessageSession* session, RecordingMessageObserver* observer,
                        const std::vector<std::string>& messages) {
        for (const std::string& message : messages)
            ASSERT_TRUE(observer->sendAsUser(session, message));
    }

    // Waits for exactly `expected`, in order, each once.
    static void expectReceived(RecordingMessageObserver* observer,
                               const std::vector<std::string>& expected) {
        ASSERT_TRUE(observer->waitFor(
            [&](const Records& r) { return r.messages.size() >= expected.size(); },
            kTransferDeadline));
        const Records records = observer->snapshot();
        ASSERT_EQ(records.messages.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(records.messages[i].type, MessagePacket::kTypeSignal);
            EXPECT_TRUE(records.messages[i].body == expected[i])
                << "message " << i << " of " << expected[i].size() << " bytes";
        }
    }

    RelayedSessionPair pair;
    UdpFaultRelay& relay = pair.relay;
    RecordingMessageObserver* const clientObserver = pair.clientObserver;
    RecordingMessageObserver* const serverObserver = pair.serverObserver;
    UdpMessageSession* const client = pair.client;
    UdpMessageSession* const server = pair.server;
};

struct LossyLoopback : MessageSessionLoopback, ::testing::WithParamInterface<int> {};

TEST_P(LossyLoopback, MessagesArriveCompleteOnceAndInOrder) {
    open();
    pair.setLoss(GetParam() / 100.0);
    std::vector<std::string> upstream, downstream;
    size_t seed = 0;
    for (size_t size : {1, 2, 850, 851, 1700, 4000, 65536, 262144, 1048576, 3})
        upstream.push_back(messageOf(size, ++seed));
    for (size_t size : {1, 851, 9000, 20})
        downstream.push_back(messageOf(size, ++seed));
    sendAll(server, serverObserver, downstream);
    sendAll(client, clientObserver, upstream);
    expectReceived(serverObserver, upstream);
    expectReceived(clientObserver, downstream);
    EXPECT_TRUE(clientObserver->snapshot().closeCodes.empty());
    EXPECT_TRUE(serverObserver->snapshot().closeCodes.empty());
    if (GetParam() > 0) {
        EXPECT_GT(relay.counts(UdpFaultRelay::kToServer).dropped, 0u);
        EXPECT_GT(relay.counts(UdpFaultRelay::kToClient).dropped, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(LossPercent, LossyLoopback, ::testing::Values(0, 5, 20, 35));

TEST_F(MessageSessionLoopback, DuplicatedReorderedAndDelayedTrafficStillArrivesOnce) {
    open();
    UdpFaultRelay::Faults faults;
    faults.duplicateRate = 0.3;
    faults.reorderRate = 0.3;
    faults.delayMs = 15;
    relay.setFaults(UdpFaultRelay::kToServer, faults);
    relay.setFaults(UdpFaultRelay::kToClient, faults);
    std::vector<std::string> messages;
    for (size_t size : {5, 851, 30000, 100000, 7})
        messages.push_back(messageOf(size, size));
    sendAll(client, clientObserver, messages);
    expectReceived(serverObserver, messages);
}

TEST_F(MessageSessionLoopback, SilentPeerClosesWithCode10060) {
    open(1);
    UdpFaultRelay::Faults silence;
    silence.blackhole = true;
    relay.setFaults(UdpFaultRelay::kToClient, silence);
    ASSERT_TRUE(clientObserver->waitFor([](const Records& r) { return !r.closeCodes.empty(); }));
    EXPECT_EQ(clientObserver->snapshot().closeCodes,
              std::vector<int32_t>{UdpMessageSession::kSilenceCloseCode});
    EXPECT_TRUE(waitUntil([&] { return !client->isInitialised(); }));
    EXPECT_EQ(clientObserver->snapshot().byes, 0);
}

struct ByeLoopback : MessageSessionLoopback, ::testing::WithParamInterface<bool> {};

TEST_P(ByeLoopback, ByeOnEitherSideEndsBoth) {
    open();
    UdpMessageSession* closing = GetParam() ? client : server;
    ASSERT_TRUE(closing->closeGracefully());
    for (RecordingMessageObserver* observer : {clientObserver, serverObserver})
        ASSERT_TRUE(observer->waitFor([](const Records& r) { return r.byes == 1; }));
    // Each side finishes itself right after reporting its bye.
    EXPECT_TRUE(waitUntil([&] { return !client->isInitialised() && !server->isInitialised(); }));
    EXPECT_TRUE(clientObserver->snapshot().closeCodes.empty());
    EXPECT_TRUE(serverObserver->snapshot().closeCodes.empty());
}

INSTANTIATE_TEST_SUITE_P(ClientOrServer, ByeLoopback, ::testing::Bool());

TEST_F(MessageSessionLoopback, DatagramFromAThirdSocketIsNeverDelivered) {
    open();
    RawUdpPeer stranger;
    MessagePacketHeader header;
    header.type = MessagePacket::kTypeSignal;
    header.marker = true;
    for (uint64_t sequence = 0; sequence < 2; ++sequence) {
        header.sequence = sequence;
        stranger.sendTo(relay.clientPort(), MessageDatagram::encode(header, "intruder", 0));
    }
    const std::vector<std::string> genuine = {"genuine", "second"};
    sendAll(server, serverObserver, genuine);
    expectReceived(clientObserver, genuine);
}

} // namespace
