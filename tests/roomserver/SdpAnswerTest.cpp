/*
 * Compares the session description the server builds with the full text expected for an offer,
 * then checks that an oversized offer and foreign text leave no trace beyond the allowed sections.
 * The answer is made from the offer, an id for its "o=" line and a flag telling whether the offer
 * comes from a publisher.
 */
#include "tools/roomserver/SdpAnswer.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvo;

namespace {

// The "b=" line ends in a bare line feed, unlike its neighbours, and neither it nor the candidate
// line comes back in the answer.
const char kOffer[] =
    "v=0\r\no=- 4611731400430051336 2 IN IP4 0.0.0.0\r\ns=u1:video:cam0\r\nt=0 0\r\n"
    "a=group:BUNDLE 0 1\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=mid:0\r\n"
    "a=rtpmap:111 opus/48000/2\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96 97\r\nb=AS:500\nc=IN IP4 0.0.0.0\r\na=mid:1\r\n"
    "a=rtpmap:96 VP8/90000\r\na=candidate:1 1 udp 2122260223 0.0.0.0 50000 typ host\r\n";

// The 7 is the id passed to each call in the table test.
const char kHeader[] = "v=0\r\no=orvo-room-server 7 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n";

} // namespace

TEST(SdpAnswerTest, OneSectionPerOfferedSectionInTheOtherDirection) {
    const struct {
        const char* offer;
        bool publisher;
        std::string answer;
    } cases[] = {
        {kOffer, true,
         std::string(kHeader) + "a=group:BUNDLE 0 1\r\n"
         "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=mid:0\r\na=recvonly\r\n"
         "a=rtpmap:111 opus/48000/2\r\n"
         "m=video 9 UDP/TLS/RTP/SAVPF 96 97\r\nc=IN IP4 0.0.0.0\r\na=mid:1\r\na=recvonly\r\n"
         "a=rtpmap:96 VP8/90000\r\n"},
        // A subscriber's offer: the server sends; sections without a mid are named by index.
        {"v=0\nm=audio 7 RTP/AVP 0\n", false,
         std::string(kHeader) + "a=group:BUNDLE 0\r\n"
         "m=audio 9 RTP/AVP 0\r\nc=IN IP4 0.0.0.0\r\na=mid:0\r\na=sendonly\r\n"},
        {"", true, kHeader},
        {"not an sdp at all", false, kHeader},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.answer, SdpAnswer::answer(row.offer, "7", row.publisher)) << row.offer;
}

TEST(SdpAnswerTest, OnlyAFewSectionsAndNoForeignTextAreTakenOver) {
    // The stray line and the id with a line break each try to add a line of their own to the
    // answer.
    std::string offer = "v=0\r\ns=x\r\nvictim: injected\r\n";
    for (int i = 0; i < 40; ++i)
        offer += "m=video 9 RTP/AVP 96\r\n";
    const std::string answer = SdpAnswer::answer(offer, "12\r\nx=evil", true);
    size_t sections = 0;
    for (size_t at = answer.find("m=video"); at != std::string::npos;
         at = answer.find("m=video", at + 1))
        ++sections;
    EXPECT_EQ(SdpAnswer::kMaxSections, sections);
    EXPECT_EQ(std::string::npos, answer.find("injected"));
    EXPECT_EQ(std::string::npos, answer.find("evil"));
    // An id that is not a plain number becomes 0 as a whole; its leading 12 is not kept.
    EXPECT_EQ(0u, answer.find("v=0\r\no=orvo-room-server 0 1 IN IP4 0.0.0.0\r\n"));
}
