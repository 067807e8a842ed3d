/*
 * Pins the byte layout of API requests and responses and the rules by which their codecs refuse a
 * record. A request has a 64-byte header and a response a 96-byte one; both carry a table of
 * two-byte lengths, and the texts follow back to back. Requests keep these lengths as a field that
 * must be updated after a text changes, whereas a response's encode works them out itself. The
 * tests build a good record, alter one thing and check whether it still encodes or decodes.
 */
#include "transport/HttpApiRequest.h"
#include "transport/HttpApiResponse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvo;

namespace {

using Bytes = std::vector<uint8_t>;

void append(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Builds the valid request the tests below start from. With the default protocol and method its
// texts take 4 + 4 + 10 + 21 + 40 = 79 bytes, which after the 64-byte header gives the 143 bytes
// of the golden encoding.
HttpApiRequest renewTokenRequest() {
    HttpApiRequest request;
    request.host = "api.test.q";                                 // 10 bytes
    request.path = "/ClientAPI/renewToken";                      // 21 bytes
    request.query = "cid=room1&uid=user42&token=abcdefghijklm";  // 40 bytes
    request.requestId = 0x0102030405060708ULL;
    request.createdTick = 0x1112131415161718ULL;
    // Must come after the last text is set, since isValid compares the stored lengths with the
    // texts.
    request.updateLengths();
    return request;
}

// A response header with the given lengths[0..15]; ticks at 16..31 are junk on purpose.
Bytes responseHeader(uint64_t requestId, const std::vector<uint16_t>& lengths) {
    // The parts add up to 8 bytes of magic and flag, 8 of id, 16 of ticks, 32 for four values and
    // 32 for sixteen lengths, 96 in all.
    Bytes bytes = {'*', 'U', 'H', 'T', 'T', 'P', 0, 1};
    // Writes the id with its most significant byte first: 77 becomes seven zero bytes and 0x4D.
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(requestId >> shift));
    bytes.insert(bytes.end(), 16, 0xEE);  // the server's tick copies
    // Four 64-bit numbers, high byte first, holding 3, 4, 5 and 6; a test reads the first and last
    // back as value3 and value6.
    for (int v = 3; v <= 6; ++v) {
        bytes.insert(bytes.end(), 7, 0);
        bytes.push_back(static_cast<uint8_t>(v));
    }
    // Lengths the caller leaves out are written as 0, so the header keeps its 96 bytes however
    // short the list is.
    for (size_t i = 0; i < 16; ++i) {
        uint16_t length = i < lengths.size() ? lengths[i] : 0;
        bytes.push_back(static_cast<uint8_t>(length >> 8));
        bytes.push_back(static_cast<uint8_t>(length));
    }
    return bytes;
}

} // namespace

TEST(HttpApiRequest, RenewTokenRequestEncodesTo143GoldenBytes) {
    HttpApiRequest request = renewTokenRequest();
    ASSERT_TRUE(request.isValid());

    Bytes expected = {'*', 'U', 'H', 'T', 'T', 'P', 0, 1,                // magic, flag
                      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // request id
                      0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,  // created tick
                      0, 4, 0, 4, 0, 10, 0, 21, 0, 0, 0, 0, 0, 40};    // lengths 0..6
    // Thirteen unused lengths of two bytes each complete the header: 24 + 14 + 26 = 64.
    expected.insert(expected.end(), 26, 0);                            // lengths 7..19
    ASSERT_EQ(expected.size(), 64u);
    // The texts have no separators and follow the order of their lengths: protocol, method, host,
    // path, then the query at index 6. Indexes 4 and 5 are zero here and add nothing.
    append(expected, "HTTPPOSTapi.test.q/ClientAPI/renewToken");
    append(expected, "cid=room1&uid=user42&token=abcdefghijklm");

    Bytes encoded = request.encode();
    ASSERT_EQ(encoded.size(), 143u);
    EXPECT_EQ(encoded, expected);

    HttpApiRequest decoded;
    ASSERT_TRUE(HttpApiRequest::decode(expected.data(), expected.size(), decoded));
    EXPECT_EQ(decoded.requestId, request.requestId);
    EXPECT_EQ(decoded.createdTick, request.createdTick);
    EXPECT_EQ(decoded.host, request.host);
    EXPECT_EQ(decoded.path, request.path);
    EXPECT_EQ(decoded.query, request.query);
    EXPECT_TRUE(decoded.text4.empty());
}

TEST(HttpApiRequest, ValidityRules) {
    struct Case {
        const char* name;
        void (*change)(HttpApiRequest&);
        bool valid;
    } cases[] = {
        {"defaults with host and path", [](HttpApiRequest&) {}, true},
        {"GET over HTTPS", [](HttpApiRequest& r) { r.method = "GET"; r.protocol = "HTTPS"; }, true},
        {"lower-case method", [](HttpApiRequest& r) { r.method = "get"; }, false},
        {"lower-case protocol", [](HttpApiRequest& r) { r.protocol = "http"; }, false},
        {"unknown method", [](HttpApiRequest& r) { r.method = "PUT"; }, false},
        {"empty host", [](HttpApiRequest& r) { r.host.clear(); }, false},
        {"empty path", [](HttpApiRequest& r) { r.path.clear(); }, false},
        {"empty query", [](HttpApiRequest& r) { r.query.clear(); }, true},
        {"zero flag", [](HttpApiRequest& r) { r.flag = 0; }, false},
        {"bad magic", [](HttpApiRequest& r) { r.magic[1] = 'u'; }, false},
        {"query longer than a length field", [](HttpApiRequest& r) { r.query.assign(65536, 'q'); },
         false},
        {"query of the largest length", [](HttpApiRequest& r) { r.query.assign(65535, 'q'); }, true},
    };
    for (const Case& c : cases) {
        HttpApiRequest request = renewTokenRequest();
        c.change(request);
        // Updating after the change makes sure that a refusal comes from the altered field and not
        // from a stale length. The two long queries sit on either side of 65535, the most that two
        // bytes can express.
        request.updateLengths();
        EXPECT_EQ(request.isValid(), c.valid) << c.name;
        // An invalid request encodes to no bytes at all, so validity and encoding must agree in
        // every case.
        EXPECT_EQ(request.encode().empty(), !c.valid) << c.name;
    }
}

TEST(HttpApiRequest, StaleLengthsMakeARequestInvalid) {
    HttpApiRequest request = renewTokenRequest();
    // The query grows to 44 bytes while its stored length still says 40.
    request.query += "&x=1";
    EXPECT_FALSE(request.isValid());
    request.updateLengths();
    EXPECT_TRUE(request.isValid());
}

TEST(HttpApiRequest, DecodeRefusesLengthsThatDoNotMatchTheBody) {
    Bytes bytes = renewTokenRequest().encode();
    HttpApiRequest decoded;
    Bytes longer = bytes;
    longer.push_back('x');
    // The lengths describe exactly 143 bytes, so 144 and 142 are both refused; 63 bytes do not
    // even hold the header.
    EXPECT_FALSE(HttpApiRequest::decode(longer.data(), longer.size(), decoded));
    EXPECT_FALSE(HttpApiRequest::decode(bytes.data(), bytes.size() - 1, decoded));
    EXPECT_FALSE(HttpApiRequest::decode(bytes.data(), 63, decoded));
}

// What the server decodes, encoded again, is the same request: bytes that the unused lengths
// describe would be lost on the way, so such a request is refused.
TEST(HttpApiRequest, ADecodedRequestEncodesToTheSameBytes) {
    const Bytes plain = renewTokenRequest().encode();
    HttpApiRequest decoded;
    ASSERT_TRUE(HttpApiRequest::decode(plain.data(), plain.size(), decoded));
    EXPECT_EQ(decoded.encode(), plain);

    // The first, one middle and the last of the unused lengths 7 to 19.
    for (const size_t unused : {size_t{7}, size_t{12}, size_t{19}}) {
        SCOPED_TRACE(unused);
        Bytes extended = plain;
        // The lengths start at byte 24 and take two bytes, high byte first, so the low byte of
        // length 7 is at 24 + 14 + 1 = 39. With the three bytes appended below, the sum matches
        // the body again, and only the rule that unused lengths stay zero can refuse it.
        extended[24 + 2 * unused + 1] = 3;
        append(extended, "xyz");
        EXPECT_FALSE(HttpApiRequest::decode(extended.data(), extended.size(), decoded));
        HttpApiRequest built = renewTokenRequest();
        built.lengths[unused] = 3;
        EXPECT_FALSE(built.isValid());
    }
}

TEST(HttpApiResponse, Decodes97ByteBodyWithOneCharacterStatus) {
    Bytes bytes = responseHeader(77, {1});
    ASSERT_EQ(bytes.size(), 96u);
    HttpApiResponse response;
    // The header announces one byte of status that is not there yet.
    EXPECT_FALSE(HttpApiResponse::decode(bytes.data(), bytes.size(), response)) << "96 bytes";

    bytes.push_back('7');
    ASSERT_TRUE(HttpApiResponse::decode(bytes.data(), bytes.size(), response));
    EXPECT_EQ(response.requestId, 77u);
    EXPECT_EQ(response.status, "7");
    EXPECT_TRUE(response.reason.empty());
    EXPECT_TRUE(response.text2.empty());
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(response.value3, 3u);
    EXPECT_EQ(response.value6, 6u);
    // The server's copies of the ticks never reach the record.
    EXPECT_EQ(response.requestCreatedTick, 0u);
    EXPECT_EQ(response.receivedTick, 0u);
}

TEST(HttpApiResponse, DecodesTextsAndIgnoresTrailingLengths) {
    // Lengths 0 to 3 belong to status, reason, text2 and body, here 3 + 2 + 1 + 8 = 14 bytes.
    // Length 15 covers the four bytes after them, which must be present for the sum to match but
    // end up in none of the four texts.
    Bytes bytes = responseHeader(5, {3, 2, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4});
    append(bytes, "200OKx{\"a\":12}");
    append(bytes, "zzzz");
    HttpApiResponse response;
    ASSERT_TRUE(HttpApiResponse::decode(bytes.data(), bytes.size(), response));
    EXPECT_EQ(response.status, "200");
    EXPECT_EQ(response.reason, "OK");
    EXPECT_EQ(response.text2, "x");
    EXPECT_EQ(response.body, "{\"a\":12}");
}

TEST(HttpApiResponse, DecodeRefusesBadRecords) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes good = responseHeader(9, {3, 0, 0, 2});
    append(good, "404{}");
    Bytes oneShort(good.begin(), good.end() - 1);
    Bytes oneLong = good;
    oneLong.push_back('!');
    // The lengths fit the body here, so the empty status alone causes the refusal.
    Bytes noStatus = responseHeader(9, {0, 0, 0, 2});
    append(noStatus, "{}");
    Bytes zeroFlag = good;
    zeroFlag[7] = 0;
    Bytes badMagic = good;
    badMagic[0] = '#';
    Case cases[] = {{"lengths one byte more than the body", oneShort},
                    {"lengths one byte less than the body", oneLong},
                    {"empty status", noStatus},
                    {"zero flag", zeroFlag},
                    {"bad magic", badMagic}};
    HttpApiResponse response;
    // Leaves 404 in the record, so the first refusal below also shows that decode clears a status
    // from an earlier call.
    ASSERT_TRUE(HttpApiResponse::decode(good.data(), good.size(), response));
    EXPECT_EQ(response.status, "404");
    for (const Case& c : cases) {
        EXPECT_FALSE(HttpApiResponse::decode(c.bytes.data(), c.bytes.size(), response)) << c.name;
        EXPECT_TRUE(response.status.empty()) << c.name;
    }
}

TEST(HttpApiResponse, EncodeIsTheDecoderInverse) {
    HttpApiResponse sent;
    sent.requestId = 42;
    sent.status = "200";
    sent.reason = "OK";
    sent.body = "{\"code\":0}";
    Bytes bytes = sent.encode();
    // No lengths were set on the response: encode took 3, 2 and 10 from the texts.
    ASSERT_EQ(bytes.size(), 96u + 3 + 2 + 10);
    HttpApiResponse received;
    ASSERT_TRUE(HttpApiResponse::decode(bytes.data(), bytes.size(), received));
    EXPECT_EQ(received.requestId, 42u);
    EXPECT_EQ(received.status, "200");
    EXPECT_EQ(received.reason, "OK");
    EXPECT_EQ(received.body, sent.body);
}

TEST(HttpApiResponse, SyntheticAnswerCarriesTicksAndNoLengths) {
    HttpApiResponse response = HttpApiResponse::synthetic(3, 100, 200, "-504", "Gateway Timeout");
    EXPECT_EQ(response.requestId, 3u);
    EXPECT_EQ(response.requestCreatedTick, 100u);
    EXPECT_EQ(response.receivedTick, 200u);
    EXPECT_EQ(response.status, "-504");
    EXPECT_EQ(response.reason, "Gateway Timeout");
    // The lengths stay zero although status and reason are filled, so they say nothing about the
    // texts of a synthetic answer.
    for (uint16_t length : response.lengths)
        EXPECT_EQ(length, 0u);
}

TEST(RequestIds, StartAtOneAndCount) {
    // The first ids of this program: nothing else in it takes request ids before.
    EXPECT_EQ(nextRequestId(), 1u);
    EXPECT_EQ(nextRequestId(), 2u);
    EXPECT_EQ(nextRequestId(), 3u);
}
