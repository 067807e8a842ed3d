// The fault relay's flows: a client that opens a new socket starts a new flow, and what the old
// flow still had on its way goes nowhere, as on a real path where the old ports are closed.
#include "tests/support/RawUdpPeer.h"
#include "tests/support/UdpFaultRelay.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvo;

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string textOf(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The old flow's answer, delayed on its way to the client, must not reach the new client
// socket; the new flow's own answer, sent after it, is the barrier that proves nothing else
// came first.
TEST(UdpFaultRelayTest, ANewClientPortNeverHearsWhatTheOldFlowHadOnItsWay) {
    RawUdpPeer server;
    ASSERT_NE(server.port(), 0);
    UdpFaultRelay relay{3};
    relay.setServer("127.0.0.1", server.port());
    relay.setFollowClient(true);
    UdpFaultRelay::Faults slow;
    slow.delayMs = 300;
    relay.setFaults(UdpFaultRelay::kToClient, slow);
    ASSERT_TRUE(relay.start());

    RawUdpPeer oldClient;
    oldClient.sendTo(relay.clientSidePort(), bytesOf("from old"));
    ASSERT_EQ(textOf(server.receive()), "from old");
    const uint16_t oldFlow = server.lastSender();
    server.reply(bytesOf("to old"));
    // Taken in by the relay and waiting out its delay.
    ASSERT_TRUE(waitUntil([&] { return relay.counts(UdpFaultRelay::kToClient).received == 1; },
                          std::chrono::seconds(5)));

    RawUdpPeer newClient;
    newClient.sendTo(relay.clientSidePort(), bytesOf("from new"));
    ASSERT_EQ(textOf(server.receive()), "from new");
    EXPECT_NE(server.lastSender(), oldFlow);
    server.reply(bytesOf("to new"));

    EXPECT_EQ(textOf(newClient.receive()), "to new");
    relay.stop();
}

} // namespace
