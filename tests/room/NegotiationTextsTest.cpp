/*
 * Checks the text edits applied to session descriptions and the bitrate cap chosen from a video's
 * size and frame rate. The tests call plain functions with literal inputs and share no state, so
 * they can run in any order. Masking and bandwidth editing are first pinned separately, then
 * together through outgoingSdp, which applies both to one description.
 */
#include "room/channel/media/Ipv4Masking.h"
#include "room/channel/media/MediaNegotiation.h"
#include "room/channel/media/SdpBandwidth.h"
#include "room/channel/media/VideoBitrateTable.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace orvo;

namespace {

TEST(Ipv4MaskingTest, EveryDottedQuadBecomesZerosAndNothingElseChanges) {
    const struct {
        const char* text;
        const char* masked;
    } rows[] = {
        {"c=IN IP4 192.168.1.10\r\n", "c=IN IP4 0.0.0.0\r\n"},
        {"candidate:1 1 udp 2122260223 10.0.0.5 50000 typ host",
         "candidate:1 1 udp 2122260223 0.0.0.0 50000 typ host"},
        {"1.2.3.4.5", "0.0.0.0.5"},
        {"1.2.3.4.5.6.7.8", "0.0.0.0.0.0.0.0"},
        {"c=IN IP6 2001:db8::1\r\n", "c=IN IP6 2001:db8::1\r\n"},
        {"::ffff:192.0.2.128", "::ffff:0.0.0.0"},
        {"1.2.3", "1.2.3"},
        {"1.2.3.", "1.2.3."},
        {"1..2.3.4", "1..2.3.4"},
        {"a1.2.3.4b", "a0.0.0.0b"},
        {"12345678901234567890.1.1.1", "0.0.0.0"},
        {"v1.2.3.x4.5.6.7", "v1.2.3.x0.0.0.0"},
        {"9.9.9.9 and 8.8.8.8", "0.0.0.0 and 0.0.0.0"},
        {"", ""},
        {"no digits here", "no digits here"},
    };
    // The same result as the regular expression the servers' readers expect.
    const std::regex dottedQuad(R"((\d+\.){3}\d+)");
    for (const auto& row : rows) {
        EXPECT_EQ(maskIpv4Addresses(row.text), row.masked) << row.text;
        // Holding the regular expression to the same expected column means a row edited to suit
        // only one of the two fails here.
        EXPECT_EQ(std::regex_replace(std::string(row.text), dottedQuad, "0.0.0.0"), row.masked)
            << row.text;
    }
}

// An offer as a media engine writes it: audio first, then video, CR LF line endings.
std::string offer(const std::string& audioExtra, const std::string& videoExtra,
                  const std::string& ending = "\r\n") {
    // The extra lines land between a section's c= line and its a=mid line and are inserted as
    // given, so callers must end them with the same line ending they pass as the third argument.
    return "v=0" + ending + "m=audio 9 UDP/TLS/RTP/SAVPF 111" + ending + "c=IN IP4 0.0.0.0" +
           ending + audioExtra + "a=mid:0" + ending + "m=video 9 UDP/TLS/RTP/SAVPF 96" + ending +
           "c=IN IP4 0.0.0.0" + ending + videoExtra + "a=mid:1" + ending;
}

// The rows fix where the line goes: an existing b=AS in the video section is replaced in place,
// otherwise the new line follows that section's c= line, or m=video when it has none. The section
// stops at the next m= line. An unended last line stays unended: the added line brings the
// separator before itself.
TEST(SdpBandwidthTest, OnlyTheVideoSectionGetsTheBandwidth) {
    const struct {
        const char* name;
        // Owned strings, because offer() returns temporaries that a const char* would outlive.
        std::string sdp;
        std::string edited;
    } rows[] = {
        {"inserted after the video c= line", offer("", ""),
         offer("", "b=AS:512\r\n")},
        {"the video line replaced", offer("", "b=AS:2000\r\n"), offer("", "b=AS:512\r\n")},
        {"the audio line left alone", offer("b=AS:64\r\n", ""),
         offer("b=AS:64\r\n", "b=AS:512\r\n")},
        {"both: only video's replaced", offer("b=AS:64\r\n", "b=AS:2000\r\n"),
         offer("b=AS:64\r\n", "b=AS:512\r\n")},
        {"line feeds alone stay so", offer("", "", "\n"), offer("", "b=AS:512\n", "\n")},
        {"audio only: unchanged", "v=0\r\nm=audio 9 RTP 0\r\nc=IN IP4 0.0.0.0\r\nb=AS:64\r\n",
         "v=0\r\nm=audio 9 RTP 0\r\nc=IN IP4 0.0.0.0\r\nb=AS:64\r\n"},
        {"no c= line: after m=video", "v=0\r\nm=video 9 RTP 96\r\na=mid:1\r\n",
         "v=0\r\nm=video 9 RTP 96\r\nb=AS:512\r\na=mid:1\r\n"},
        {"the last line without an ending", "v=0\r\nm=video 9 RTP 96\r\nc=IN IP4 0.0.0.0",
         "v=0\r\nm=video 9 RTP 96\r\nc=IN IP4 0.0.0.0\r\nb=AS:512"},
        {"a last b=AS without an ending", "v=0\nm=video 9 RTP 96\nc=IN IP4 0.0.0.0\nb=AS:1",
         "v=0\nm=video 9 RTP 96\nc=IN IP4 0.0.0.0\nb=AS:512"},
        {"a later section's c= is not video's",
         "m=video 9 RTP 96\r\na=mid:1\r\nm=application 9 DTLS\r\nc=IN IP4 0.0.0.0\r\n",
         "m=video 9 RTP 96\r\nb=AS:512\r\na=mid:1\r\nm=application 9 DTLS\r\n"
         "c=IN IP4 0.0.0.0\r\n"},
        {"session-level b=AS is not video's", "v=0\r\nb=AS:3000\r\nm=video 9 RTP 96\r\n",
         "v=0\r\nb=AS:3000\r\nm=video 9 RTP 96\r\nb=AS:512\r\n"},
        {"empty", "", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(setSdpBandwidth(row.sdp, 512), row.edited) << row.name;
    // A negative number is written out as it stands; it does not mean "no limit".
    EXPECT_EQ(setSdpBandwidth(offer("", ""), -1), offer("", "b=AS:-1\r\n"));
}

TEST(SdpBandwidthTest, AnOutgoingOfferIsMaskedBeforeItsBandwidthIsSet) {
    const std::string sdp = "m=video 9 RTP 96\r\nc=IN IP4 192.168.1.10\r\n";
    EXPECT_EQ(MediaNegotiation::outgoingSdp(sdp, 384),
              "m=video 9 RTP 96\r\nc=IN IP4 0.0.0.0\r\nb=AS:384\r\n");
    // Without a bitrate no b= line is added, yet the address is still masked.
    EXPECT_EQ(MediaNegotiation::outgoingSdp(sdp, std::nullopt),
              "m=video 9 RTP 96\r\nc=IN IP4 0.0.0.0\r\n");
}

// Orientation does not matter: 180x320 at 15 frames gets 256 through its side of 320. One pixel
// more moves up a size, so 321x240 at 20 gets 512, just as 640x480 does.
TEST(VideoBitrateTableTest, TheLargerSideAndTheFrameRatePickTheCap) {
    // Frame rate steps differ by size: at 640x480 a rate of 20 already earns the higher cap, while
    // at 1280x720 it still belongs to the 15 to 20 step and 21 starts the next. Zero and negative
    // inputs fall to the lowest cap, 128.
    const struct {
        int width;
        int height;
        int fps;
        int kbps;
    } rows[] = {
        {0, 0, 0, 128},        {200, 100, 19, 128},    {200, 100, 20, 192},
        {320, 240, 19, 256},   {180, 320, 15, 256},    {321, 240, 20, 512},
        {640, 480, 19, 384},   {640, 480, 20, 512},    {640, 360, 15, 384},
        {1280, 720, 14, 1024}, {1280, 720, 15, 1280},  {1280, 720, 20, 1280},
        {1280, 720, 21, 1536}, {1920, 1080, 5, 768},   {1920, 1080, 6, 1024},
        {1920, 1080, 10, 1024}, {1920, 1080, 11, 1500}, {1920, 1080, 15, 1500},
        {1920, 1080, 16, 2048}, {1920, 1080, 30, 2048}, {-5, -5, -1, 128},
    };
    for (const auto& row : rows)
        EXPECT_EQ(videoBitrateKbps(row.width, row.height, row.fps), row.kbps)
            << row.width << "x" << row.height << "@" << row.fps;
}

} // namespace
