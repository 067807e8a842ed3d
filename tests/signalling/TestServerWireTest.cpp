// The loopback servers against datagrams written byte by byte, so that they and the client
// cannot share one misreading of the packet and record formats.
#include "tests/support/ApiTestHost.h"
#include "tests/support/RawMessageClient.h"
#include "tests/support/SignalTestServer.h"
#include "transport/MessagePacket.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace orvo;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low `bytes` bytes of `value`, most significant first; higher bits are dropped by the
// cast. put(out, 1234, 4) appends 00 00 04 D2.
void put(Bytes& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reverses put(): each step shifts the sum up one byte, so 04 D2 reads as 4 * 256 + 210 = 1234. A
// read past the end throws from at() instead of returning garbage, and the tests assert the size
// first.
uint64_t get(const Bytes& in, size_t at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | in.at(at + i);
    return value;
}

void append(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// One data datagram: kit header, message header with `sequence`, then the body.
Bytes dataDatagram(uint8_t type, uint64_t sequence, const Bytes& body) {
    // The kit header takes 24 bytes up to the flag word, the three fields after it another 20, so
    // `body` starts at kBody.
    Bytes out;
    out.push_back(0x90);         // version 2, extension bit
    out.push_back(0x80 | type);  // marker: the only fragment
    put(out, 7, 2);              // RTP sequence
    // Both stamp words together are read back as one 8-byte value at offset 4, which must be 1234
    // in the replies.
    put(out, 0, 4);              // send stamp, high word
    put(out, 1234, 4);           // send stamp, low word
    // The low half counts 32-bit words: 2 words are the 8 bytes of media type, padding and flag
    // word.
    put(out, 0x4F4B0002, 4);     // extension profile and length
    out.push_back(11);           // media type
    put(out, 0, 3);
    put(out, 0, 4);              // flag word
    put(out, sequence, 6);
    put(out, 0, 6);              // ackBase
    put(out, 0, 8);              // ackFlags
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A raw client socket on loopback.
class RawClient {
public:
    // Port 0 lets the system choose a free local port, and the servers' replies come back to it.
    RawClient() : socket_(io_, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {}
    void send(const Bytes& datagram, const std::string& address, uint16_t port) {
        socket_.send_to(asio::buffer(datagram),
                        asio::ip::udp::endpoint(asio::ip::make_address_v4(address), port));
    }
    // The next datagram of payload type `type`; empty after the deadline.
    Bytes receiveType(uint8_t type, std::chrono::milliseconds deadline = 2s) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            // Waiting in 50 ms slices keeps the blocking receive from outlasting the deadline when
            // nothing arrives.
            pollfd ready{socket_.native_handle(), POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            // Larger than any UDP payload, so no datagram is cut short before the resize to its
            // real length.
            Bytes datagram(65536);
            datagram.resize(socket_.receive(asio::buffer(datagram)));
            // The mask removes the marker bit: 0x8B & 0x7F is 11.
            if (datagram.size() >= 2 && (datagram[1] & 0x7F) == type)
                return datagram;
        }
        return Bytes();
    }

private:
    asio::io_context io_;
    asio::ip::udp::socket socket_;
};

constexpr size_t kBody = 24 + 20;  // kit header and message header

} // namespace

TEST(TestServerWire, ApiHostAcknowledgesAndAnswersAHandMadeRequest) {
    ApiTestHost host("127.0.0.81");
    ASSERT_TRUE(host.bound());
    host.script("/ClientAPI/renewToken", {{"200", "OK", "{\"t\":1}"}});

    Bytes request;
    append(request, std::string("*UHTTP", 7));  // magic with its NUL
    request.push_back(1);                        // flag
    put(request, 0x0102030405060708ull, 8);      // requestId
    put(request, 99, 8);                         // createdTick
    const std::vector<std::string> texts = {"HTTP", "POST", "api.test.x", "/ClientAPI/renewToken",
                                            "", "", std::string(40, 'q')};
    // The length table has 20 two-byte slots whatever the number of texts; the 13 unused ones stay
    // zero.
    for (size_t i = 0; i < 20; ++i)
        put(request, i < texts.size() ? texts[i].size() : 0, 2);
    for (const auto& text : texts)
        append(request, text);
    // 7 + 1 + 8 + 8 + 40 bytes of fixed part make 64, and the texts add 4 + 4 + 10 + 21 + 40 = 79.
    ASSERT_EQ(request.size(), 143u);

    RawClient client;
    client.send(dataDatagram(11, 0, request), "127.0.0.81", 3000);
    const Bytes ack = client.receiveType(2);
    ASSERT_EQ(ack.size(), 24u + 21u) << "a control packet has a one-byte body";
    EXPECT_EQ(get(ack, 24 + 6, 6), 1u) << "ackBase past the received sequence 0";
    EXPECT_EQ(get(ack, 4, 8), 1234u) << "the data packet's stamp comes back";

    const Bytes answer = client.receiveType(11);
    // A fixed part of 96 bytes, then "200", "OK" and the 7-character body.
    ASSERT_EQ(answer.size(), kBody + 96 + 3 + 2 + 7);
    EXPECT_EQ(answer[1], 0x80 | 11) << "one fragment, marker set";
    const size_t at = kBody;
    EXPECT_EQ(std::string(answer.begin() + at, answer.begin() + at + 7), std::string("*UHTTP", 7));
    EXPECT_EQ(answer[at + 7], 1);
    EXPECT_EQ(get(answer, at + 8, 8), 0x0102030405060708ull);
    // The lengths start at offset 64 of the answer; the third text is empty, so its zero leaves no
    // gap in the joined texts checked below.
    EXPECT_EQ(get(answer, at + 64, 2), 3u);
    EXPECT_EQ(get(answer, at + 66, 2), 2u);
    EXPECT_EQ(get(answer, at + 68, 2), 0u);
    EXPECT_EQ(get(answer, at + 70, 2), 7u);
    EXPECT_EQ(std::string(answer.begin() + at + 96, answer.end()), "200OK{\"t\":1}");

    ASSERT_TRUE(host.waitReceived(1, 1s));
    const auto received = host.received()[0].request;
    EXPECT_EQ(received.path, "/ClientAPI/renewToken");
    // The query is the seventh text, so the two empty ones before it must still occupy their
    // length slots.
    EXPECT_EQ(received.query, std::string(40, 'q'));
}

TEST(TestServerWire, SignalServerAnswersAHandMadeTextAndAnswersProbes) {
    SignalTestServer server("127.0.0.82");
    ASSERT_TRUE(server.bound());
    RawClient client;
    Bytes text;
    append(text, "[5, \"joinRoom\", {\"a\":1}]");
    client.send(dataDatagram(1, 0, text), "127.0.0.82", server.port());
    const Bytes reply = client.receiveType(1);
    ASSERT_GT(reply.size(), kBody);
    // The reply repeats the id 5 and adds "-ack" to the event.
    EXPECT_EQ(std::string(reply.begin() + kBody, reply.end()), "[5, \"joinRoom-ack\", null]");
    EXPECT_EQ(get(reply, 24, 6), 0u) << "the server's first data sequence";
    ASSERT_TRUE(server.waitReceived(1, 1s));
    // The blank after the second comma belongs to the arguments.
    EXPECT_EQ(server.received()[0].message.args, "[ {\"a\":1}]");

    // Sequence 3 rather than 0, so an echo that merely started its own count would fail.
    Bytes probe = dataDatagram(5, 3, Bytes(1, 0));
    client.send(probe, "127.0.0.82", server.port());
    const Bytes echo = client.receiveType(6);
    ASSERT_EQ(echo.size(), kBody + 1);
    EXPECT_EQ(get(echo, 24, 6), 3u) << "the probe's sequence is echoed";
    EXPECT_EQ(get(echo, 4, 8), 1234u) << "and its stamp";
}

TEST(TestServerWire, SignalServerAnswersNoTextWhoseArgumentsAreNoJsonArray) {
    // An address of its own (the room server's wire tests use it with other ports).
    SignalTestServer server("127.0.0.160");
    ASSERT_TRUE(server.bound());
    RawMessageClient client("127.0.0.160", server.port());
    // Each text has its brackets and both commas, so only the arguments are wrong: an unclosed
    // brace, a misspelt null, a missing comma.
    for (const char* malformed :
         {"[1, \"joinRoom\", {]", "[2, \"joinRoom\", nul]", "[3, \"joinRoom\", 1 2]"})
        client.send(MessagePacket::kTypeSignal, malformed);
    client.send(MessagePacket::kTypeSignal, "[4, \"joinRoom\", null]");
    // Answers leave in order, so the first one shows the others got none.
    std::string answer;
    ASSERT_TRUE(client.receive(MessagePacket::kTypeSignal, answer));
    EXPECT_EQ("[4, \"joinRoom-ack\", null]", answer);
    // All four texts count as received, including the three left unanswered.
    ASSERT_TRUE(server.waitReceived(4, 1s));
    EXPECT_EQ("[ nul]", server.received()[1].message.args) << "still recorded as it came";
}
