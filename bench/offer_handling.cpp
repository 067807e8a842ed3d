#include "common/JsonValue.h"
#include "room/channel/media/MediaNegotiation.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

using namespace orvo;

// What the channel does to each SDP offer of the media engine before it leaves: the IPv4
// addresses masked, the video bandwidth set (for a local connection) and the message written as
// JSON. "ratio_to_copy" is its time per offer over that of a plain copy of the same SDP written
// into the same message, measured in the same run.

namespace {

using Clock = std::chrono::steady_clock;

// An offer of a camera with its microphone: two sections with host candidates over UDP and
// TCP, as the media engine gathers them before reporting the offer (about 2.5 KB), and one
// section per extra media line asked for.
std::string offer(int extraSections) {
    auto section = [](const std::string& kind, int index) {
        const std::string mid = std::to_string(index);
        std::string text = "m=" + kind + " 50000 UDP/TLS/RTP/SAVPF 96 97 111\r\n"
                           "c=IN IP4 192.168.1.10\r\na=rtcp:9 IN IP4 0.0.0.0\r\n";
        for (int candidate = 0; candidate < 4; ++candidate)
            text += "a=candidate:" + std::to_string(candidate) + " 1 udp 2122260223 192.168.1." +
                    std::to_string(10 + candidate) + " " + std::to_string(50000 + candidate) +
                    " typ host generation 0 network-id 1\r\n";
        text += "a=candidate:9 1 udp 2122262783 2001:db8:85a3::8a2e:370:7334 50010 typ host\r\n"
                "a=ice-ufrag:Ok" + mid + "x\r\na=ice-pwd:stand0in0media0engine0pwd\r\n"
                "a=fingerprint:sha-256 4F:4B:9A:21:7C:3E:55:10:8D:E2:61:0B:C4:93:7A:2F:18:66:D0:"
                "3B:A9:5C:E7:42:1F:80:36:CB:0D:74:E1:59\r\na=setup:actpass\r\na=mid:" + mid +
                "\r\na=sendonly\r\na=rtcp-mux\r\na=rtpmap:96 VP8/90000\r\na=rtcp-fb:96 nack pli\r\n"
                "a=rtpmap:97 H264/90000\r\na=fmtp:97 level-asymmetry-allowed=1;"
                "packetization-mode=1;profile-level-id=42e01f\r\na=rtpmap:111 opus/48000/2\r\n"
                "a=ssrc:100" + mid + " cname:u1:video:camera0\r\n";
        return text;
    };
    std::string text = "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                       "a=group:BUNDLE 0 1\r\na=msid-semantic: WMS u1:video:camera0\r\n";
    text += section("audio", 0);
    text += section("video", 1);
    for (int extra = 0; extra < extraSections; ++extra)
        text += section("application", 2 + extra);
    return text;
}

size_t writeOffer(const std::string& sdp) {
    std::string out;
    JsonValue(MediaNegotiation::offerMessage("stream-1", sdp)).toJson(out);
    benchmark::DoNotOptimize(out.data());
    return out.size();
}

double copySeconds(const std::string& sdp, int rounds) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        const std::string copy = sdp;
        writeOffer(copy);
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
}

// Arguments: extra sections, whether the offer is a local one (bandwidth set).
void BM_OfferHandling(benchmark::State& state) {
    const std::string sdp = offer(static_cast<int>(state.range(0)));
    const std::optional<int> kbps =
        state.range(1) != 0 ? std::optional<int>(384) : std::nullopt;
    const double baseline = copySeconds(sdp, 200);
    int64_t offers = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        writeOffer(MediaNegotiation::outgoingSdp(sdp, kbps));
        ++offers;
    }
    const double perOffer =
        std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(offers);
    state.counters["sdp_bytes"] = static_cast<double>(sdp.size());
    state.counters["offer_us"] = perOffer * 1e6;
    state.counters["copy_us"] = baseline * 1e6;
    state.counters["ratio_to_copy"] = perOffer / baseline;
}

} // namespace

BENCHMARK(BM_OfferHandling)->Args({0, 1})->Args({0, 0})->Args({6, 1});
