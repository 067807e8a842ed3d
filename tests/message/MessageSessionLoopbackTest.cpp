/*
 * Exchanges messages between two live sessions over loopback UDP and checks what the receiving
 * observers recorded while traffic is lost, duplicated, reordered, silenced or forged. A test
 * opens the pair first and sets faults on the relay afterwards, so the opening itself runs
 * undisturbed. Sending goes through one side's observer, and the result is read from the other
 * side's records with a bounded wait followed by a snapshot. Message bodies come from a
 * deterministic generator, so what arrives can be compared byte for byte. The hostile cases form a
 * table of datagram makers that share one test body.
 */
#include "tests/support/MessageDatagram.h"
#include "tests/support/RawUdpPeer.h"
#include "tests/support/RecordingMessageObserver.h"
#include "tests/support/RelayedSessionPair.h"
#include "tests/support/WaitUntil.h"
#include "transport/MessagePacket.h"
#include "transport/ReceiveWindow.h"
#include "transport/UdpMessageSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace orvo;
using Records = RecordingMessageObserver::Records;

namespace {

// An upper bound, since a wait returns as soon as its condition holds. It exceeds the 15 s silence
// limit that a 10 s timeout gives, so a broken session reports its failure before the wait gives
// up.
constexpr auto kTransferDeadline = std::chrono::seconds(30);

// Fills the message from a linear congruential generator, so equal arguments give equal bytes and
// a shifted or swapped fragment shows up in the comparison.
std::string messageOf(size_t size, size_t seed) {
    std::string message(size, '\0');
    // The multiplier is odd, so seeds that differ in their low 32 bits start from different
    // states; the arithmetic wraps by design.
    uint32_t state = static_cast<uint32_t>(seed * 2654435761u + 1);
    for (char& c : message) {
        state = state * 1103515245u + 12345u;
        // Takes the top byte, because the low bits of such a generator repeat after short periods.
        c = static_cast<char>(state >> 24);
    }
    return message;
}

// Two real sessions on the system clock, one each side of a fault relay on loopback.
struct MessageSessionLoopback : ::testing::Test {
    // A failed ASSERT leaves this helper but not the calling test, which runs on with the failure
    // recorded.
    void open(uint32_t timeoutSeconds = 10) { ASSERT_TRUE(pair.open(timeoutSeconds)); }

    static void sendAll(UdpMessageSession* session, RecordingMessageObserver* observer,
                        const std::vector<std::string>& messages) {
        for (const std::string& message : messages)
            ASSERT_TRUE(observer->sendAsUser(session, message));
    }

    // Waits for exactly `expected`, in order, each once.
    static void expectReceived(RecordingMessageObserver* observer,
                               const std::vector<std::string>& expected) {
        // Waiting for "at least" lets a surplus message end the wait too; the exact count check on
        // the snapshot then reports it.
        ASSERT_TRUE(observer->waitFor(
            [&](const Records& r) { return r.messages.size() >= expected.size(); },
            kTransferDeadline));
        const Records records = observer->snapshot();
        // Must stop here on a mismatch, because the loop below indexes the records by the expected
        // count.
        ASSERT_EQ(records.messages.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(records.messages[i].type, MessagePacket::kTypeSignal);
            // Compares inside EXPECT_TRUE so that a mismatch prints the index and size instead of
            // up to a megabyte of random bytes.
            EXPECT_TRUE(records.messages[i].body == expected[i])
                << "message " << i << " of " << expected[i].size() << " bytes";
        }
    }

    // Declared first because the reference and pointers below are initialised from it, in
    // declaration order.
    RelayedSessionPair pair;
    UdpFaultRelay& relay = pair.relay;
    RecordingMessageObserver* const clientObserver = pair.clientObserver;
    RecordingMessageObserver* const serverObserver = pair.serverObserver;
    UdpMessageSession* const client = pair.client;
    UdpMessageSession* const server = pair.server;
};

// The parameter is the loss in percent.
struct LossyLoopback : MessageSessionLoopback, ::testing::WithParamInterface<int> {};

TEST_P(LossyLoopback, MessagesArriveCompleteOnceAndInOrder) {
    open();
    // Dividing by 100.0 keeps the fraction: 35 becomes 0.35, where integer division would give 0.
    pair.setLoss(GetParam() / 100.0);
    std::vector<std::string> upstream, downstream;
    size_t seed = 0;
    // 850 bytes is the largest message that fits one fragment and 851 the smallest that needs two.
    // The final 3-byte message must not overtake the megabyte before it.
    for (size_t size : {1, 2, 850, 851, 1700, 4000, 65536, 262144, 1048576, 3})
        upstream.push_back(messageOf(size, ++seed));
    // The seed keeps counting from 11, so the 851-byte message here differs from the upstream one.
    for (size_t size : {1, 851, 9000, 20})
        downstream.push_back(messageOf(size, ++seed));
    // Both directions are queued before either is awaited, so data and acknowledgements cross
    // under loss.
    sendAll(server, serverObserver, downstream);
    sendAll(client, clientObserver, upstream);
    expectReceived(serverObserver, upstream);
    expectReceived(clientObserver, downstream);
    EXPECT_TRUE(clientObserver->snapshot().closeCodes.empty());
    EXPECT_TRUE(serverObserver->snapshot().closeCodes.empty());
    // Proves that the relay really dropped packets both ways; without this a relay that ignored
    // the loss setting would pass unnoticed.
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
    // The faults apply to both directions, so acknowledgements are duplicated and reordered as
    // well as data.
    relay.setFaults(UdpFaultRelay::kToServer, faults);
    relay.setFaults(UdpFaultRelay::kToClient, faults);
    std::vector<std::string> messages;
    for (size_t size : {5, 851, 30000, 100000, 7})
        messages.push_back(messageOf(size, size));
    sendAll(client, clientObserver, messages);
    expectReceived(serverObserver, messages);
}

TEST_F(MessageSessionLoopback, SilentPeerClosesWithCode10060) {
    // One timeout second gives a silence limit of 1.5 s, which passes in real time here.
    open(1);
    UdpFaultRelay::Faults silence;
    silence.blackhole = true;
    // Cuts only the path to the client. The client's own packets still reach the server, so it is
    // the client that must notice the silence.
    relay.setFaults(UdpFaultRelay::kToClient, silence);
    ASSERT_TRUE(clientObserver->waitFor([](const Records& r) { return !r.closeCodes.empty(); }));
    EXPECT_EQ(clientObserver->snapshot().closeCodes,
              std::vector<int32_t>{UdpMessageSession::kSilenceCloseCode});
    // The close is reported before the session finishes itself, so this state has to be waited
    // for.
    EXPECT_TRUE(waitUntil([&] { return !client->isInitialised(); }));
    EXPECT_EQ(clientObserver->snapshot().byes, 0);
}

struct ByeLoopback : MessageSessionLoopback, ::testing::WithParamInterface<bool> {};

TEST_P(ByeLoopback, ByeOnEitherSideEndsBoth) {
    open();
    // True closes from the client and false from the server; the outcome must be the same.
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
    // Has a socket of its own, so its datagrams reach the client from a port that is not the
    // relay's.
    RawUdpPeer stranger;
    MessagePacketHeader header;
    header.type = MessagePacket::kTypeSignal;
    header.marker = true;
    // Uses sequences 0 and 1, the same ones the server's first two messages take. If the client
    // accepted these, "intruder" would be delivered and the genuine packets would count as
    // duplicates.
    for (uint64_t sequence = 0; sequence < 2; ++sequence) {
        header.sequence = sequence;
        stranger.sendTo(relay.clientPort(), MessageDatagram::encode(header, "intruder", 0));
    }
    const std::vector<std::string> genuine = {"genuine", "second"};
    sendAll(server, serverObserver, genuine);
    expectReceived(clientObserver, genuine);
}

using Datagram = std::vector<uint8_t>;

Datagram randomDatagram(std::mt19937& random, size_t size) {
    Datagram bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// A well-formed message packet with random fields: any valid type, sequence, acknowledgement,
// marker and loss, and a body of `bodySize` random bytes.
Datagram randomMessagePacket(std::mt19937& random, size_t bodySize) {
    static const uint8_t kTypes[] = {1, 2, 4, 5, 6, 11, 21, 123, 127};
    MessagePacketHeader header;
    // The elements are one byte wide, so sizeof is also their number.
    header.type = kTypes[random() % sizeof(kTypes)];
    header.marker = random() % 2 == 0;
    // Ahead of what the server will send, or far beyond: never taken for the server's own.
    header.sequence = random() % 4 == 0 ? 1000 + random() % 64 : random();
    // Zero half of the time, because a base beyond what the client has sent ends the session at
    // once and would leave the later packets nothing to test.
    header.ackBase = random() % 2 == 0 ? 0 : random();
    for (size_t i = 0; i < 64; ++i)
        header.ackFlags[i] = random() % 8 == 0;
    header.setStamp(random());
    header.lossPresent = random() % 2 == 0;
    header.lossPercent = static_cast<uint8_t>(random());
    const Datagram body = randomDatagram(random, bodySize);
    return MessageDatagram::encode(header, std::string(body.begin(), body.end()),
                                   static_cast<uint16_t>(random()));
}

// 24 bytes of kit header and 20 of message header: a datagram needs one more to be a packet.
constexpr size_t kHeadersSize = 44;

// Message packets with random fields cut to a random length from `shortest` up to `longest`
// bytes, and below their full length.
std::vector<Datagram> truncatedPackets(std::mt19937& random, size_t shortest, size_t longest) {
    std::vector<Datagram> datagrams;
    for (int i = 0; i < 300; ++i) {
        // At least 2 body bytes make a packet of 46, so the cut below is at least 45, the largest
        // `shortest` in use. With 1 byte the cut would be 44 and the modulus 44 - 45 + 1 = 0.
        Datagram packet = randomMessagePacket(random, 2 + random() % 900);
        const size_t cut = std::min(longest, packet.size() - 1);
        // Both ends are included: from 0 up to 44 the modulus is 45, giving lengths 0 to 44.
        packet.resize(shortest + random() % (cut - shortest + 1));
        datagrams.push_back(packet);
    }
    return datagrams;
}

// Fragments with the client window's next sequences and no marker.
std::vector<Datagram> forgedRun(uint64_t first, size_t count) {
    std::vector<Datagram> run;
    MessagePacketHeader header;
    header.type = MessagePacket::kTypeSignal;
    for (size_t i = 0; i < count; ++i) {
        // Callers start at 1, since "before" has already used sequence 0, and ask for one packet
        // more than the window's bound, so the unfinished message outgrows it.
        header.sequence = first + i;
        run.push_back(MessageDatagram::encode(header, "forged", static_cast<uint16_t>(i)));
    }
    return run;
}

// What a forger on the path sends to the client in the server's name (or, from another port,
// in its own), and whether the client must come through it with every message intact or may
// instead report a failure.
struct HostileCase {
    const char* name;
    // Receives the test's generator, so the datagrams depend only on its seed and on the calls
    // made.
    std::function<std::vector<Datagram>(std::mt19937&)> make;
    // True sends from a separate socket; false injects through the relay, so the datagram appears
    // to come from the server.
    bool fromAnotherPort;
    // Selects both the session timeout and how strict the final checks are.
    bool mayFail;
};

// GoogleTest finds this by argument-dependent lookup and prints the name rather than the bytes of
// the struct.
void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

const HostileCase kHostileCases[] = {
    {"RandomBytes",
     [](std::mt19937& random) {
         std::vector<Datagram> datagrams;
         for (int i = 0; i < 300; ++i)
             datagrams.push_back(randomDatagram(random, random() % 1500));
         return datagrams;
     },
     false, false},
    {"OversizedRandomBytes",
     [](std::mt19937& random) {
         std::vector<Datagram> datagrams;
         for (int i = 0; i < 20; ++i)
             datagrams.push_back(randomDatagram(random, 65507));
         return datagrams;
     },
     false, false},
    {"PacketsCutShortOfAHeader",
     [](std::mt19937& random) { return truncatedPackets(random, 0, kHeadersSize); }, false, false},
    {"ForgedRunFromAnotherPort",
     [](std::mt19937&) { return forgedRun(1, ReceiveWindow::kMaxPackets + 1); }, true, false},
    {"PacketsWithRandomFields",
     [](std::mt19937& random) {
         std::vector<Datagram> datagrams;
         // Bodies are 1 to 900 bytes, except at i = 0, 50, ... 250, where they may reach 60000.
         for (int i = 0; i < 300; ++i)
             datagrams.push_back(
                 randomMessagePacket(random, 1 + random() % (i % 50 ? 900 : 60000)));
         return datagrams;
     },
     false, true},
    {"TruncatedPackets",
     [](std::mt19937& random) { return truncatedPackets(random, kHeadersSize + 1, SIZE_MAX); },
     false, true},
    {"ForgedFragmentRun",
     [](std::mt19937&) { return forgedRun(1, ReceiveWindow::kMaxPackets + 1); }, false, true},
};

struct HostileDatagrams : ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileDatagrams, NeverSilenceTheSession) {
    const HostileCase& c = GetParam();
    // A fixed seed repeats the same datagrams on each run, as the output of mt19937 is set by the
    // standard.
    std::mt19937 random(19);
    RelayedSessionPair pair;
    // Silent or unacknowledged for 1.5 s per timeout second: a failure. Where a failure is
    // allowed the limit is short, so the case ends soon; where it is not, a loaded machine's
    // stall must not reach it.
    ASSERT_TRUE(pair.open(c.mayFail ? 2 : 10));
    // Shows that delivery works before the attack and moves the client's window on to sequence 1.
    ASSERT_TRUE(pair.serverObserver->sendAsUser(pair.server, "before"));
    ASSERT_TRUE(
        pair.clientObserver->waitFor([](const Records& r) { return r.messages.size() == 1; },
                                     kTransferDeadline));

    RawUdpPeer stranger;
    const auto failed = [](RecordingMessageObserver* observer) {
        return !observer->snapshot().closeCodes.empty();
    };
    const std::vector<Datagram> datagrams = c.make(random);
    uint64_t answered = 0;
    // Stops once the client has reported a failure, as the remaining datagrams would meet a closed
    // session.
    for (size_t i = 0; i < datagrams.size() && !failed(pair.clientObserver); ++i) {
        if (c.fromAnotherPort)
            stranger.sendTo(pair.relay.clientPort(), datagrams[i]);
        else
            ASSERT_TRUE(pair.relay.inject(UdpFaultRelay::kToClient, datagrams[i]));
        // The pacing counts answers. Datagrams that the session does not take as its peer's
        // packets draw none, and waiting for them would cost the full 500 ms per 64.
        if (!c.mayFail || c.fromAnotherPort)
            continue;
        // Paced by the client's answers, so that the socket buffers drop none of it.
        if (i % 64 == 0)
            answered = pair.relay.counts(UdpFaultRelay::kToServer).received;
        // Waits after i = 63, 127 and so on for 64 more packets from the client than at the start
        // of the block. The result is ignored, because a datagram may draw no answer and the
        // time-out then just moves on.
        if (i % 64 == 63)
            waitUntil(
                [&] {
                    return pair.relay.counts(UdpFaultRelay::kToServer).received >= answered + 64 ||
                           failed(pair.clientObserver);
                },
                std::chrono::milliseconds(500));
    }

    // Each end either still delivers what the other sends or has reported a failure.
    pair.serverObserver->sendAsUser(pair.server, "after");
    // The results of both sends are ignored, since a session that has already failed may refuse
    // them; the waits below judge the outcome.
    pair.clientObserver->sendAsUser(pair.client, "after");
    for (RecordingMessageObserver* observer : {pair.clientObserver, pair.serverObserver}) {
        SCOPED_TRACE(observer == pair.clientObserver ? "client" : "server");
        EXPECT_TRUE(observer->waitFor(
            [](const Records& r) {
                // The empty check must come before back(), which is undefined on an empty vector.
                return !r.closeCodes.empty() ||
                       (!r.messages.empty() && r.messages.back().body == "after");
            },
            kTransferDeadline))
            << "went silent";
        const Records records = observer->snapshot();
        // Here a reported failure is not enough: the session must have stayed open and delivered
        // "after" last.
        if (!c.mayFail) {
            EXPECT_TRUE(records.closeCodes.empty());
            ASSERT_FALSE(records.messages.empty());
            EXPECT_EQ(records.messages.back().body, "after");
        }
        // Nothing forged was ever handed over.
        for (const auto& message : records.messages)
            EXPECT_TRUE(message.body == "before" || message.body == "after");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileDatagrams, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             // Becomes the last part of the test name, so the names in the table
                             // must be unique and hold only characters GoogleTest accepts.
                             return std::string(info.param.name);
                         });

} // namespace
