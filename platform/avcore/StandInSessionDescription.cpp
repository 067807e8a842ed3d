/*
 * Builds the text of an SDP offer and its ICE candidates entirely in the constructor. The
 * constructor writes the session header, then calls section() for audio and, if wanted, for video;
 * each call returns its text and also appends its two candidates to candidates_. The order of
 * those calls therefore fixes both the order of the media sections and that of the candidates.
 */
#include "platform/avcore/StandInSessionDescription.h"

namespace orvo {

namespace {

constexpr char kFingerprint[] =
    "a=fingerprint:sha-256 4F:4B:9A:21:7C:3E:55:10:8D:E2:61:0B:C4:93:7A:2F:18:66:D0:3B:"
    "A9:5C:E7:42:1F:80:36:CB:0D:74:E1:59\r\n";

std::string udpCandidate(int component, const std::string& address, int port) {
    return "candidate:1 " + std::to_string(component) + " udp 2122260223 " + address + " " +
           std::to_string(port) + " typ host generation 0";
}

// Port 9 is the customary placeholder for an active TCP candidate, which opens connections but
// listens on no port; hence there is no port parameter.
std::string tcpCandidate(int component, const std::string& address) {
    return "candidate:2 " + std::to_string(component) + " tcp 1518280447 " + address +
           " 9 typ host tcptype active generation 0";
}

} // namespace

StandInSessionDescription::StandInSessionDescription(const std::string& connectionId,
                                                     bool receiving, bool withVideo,
                                                     const std::string& hostAddress, int port,
                                                     uint64_t sessionId)
    : hostAddress_(hostAddress), port_(port), connectionId_(connectionId) {
    const std::string direction = receiving ? "recvonly" : "sendonly";
    // The BUNDLE group names the mid values that section() writes, 0 for audio and 1 for video, so
    // this list must change together with the calls below.
    offer_ = "v=0\r\no=- " + std::to_string(sessionId) + " 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n" +
             (withVideo ? "a=group:BUNDLE 0 1\r\n" : "a=group:BUNDLE 0\r\n") +
             "a=msid-semantic: WMS " + connectionId + "\r\n";
    offer_ += section("audio", 0, direction, "111 0");
    if (withVideo)
        offer_ += section("video", 1, direction, "96 97");
}

std::string StandInSessionDescription::section(const std::string& kind, int index,
                                               const std::string& direction,
                                               const std::string& payloads) {
    const std::string mid = std::to_string(index);
    std::string text = "m=" + kind + " " + std::to_string(port_) + " UDP/TLS/RTP/SAVPF " +
                       payloads + "\r\nc=IN IP4 " + hostAddress_ + "\r\n" +
                       "a=rtcp:9 IN IP4 0.0.0.0\r\n";
    // Both candidate forms go into the section and are also reported one by one.
    for (const std::string& line : {udpCandidate(1, hostAddress_, port_),
                                    tcpCandidate(1, hostAddress_)}) {
        text += "a=" + line + "\r\n";
        // The mid and index tie a candidate to its section: with video the list holds four
        // entries, two for mid 0 and then two for mid 1.
        candidates_.push_back({line, mid, index});
    }
    text += "a=ice-ufrag:Ok" + mid + "x\r\na=ice-pwd:stand0in0media0engine0pwd\r\n"
            "a=ice-options:trickle\r\n";
    text += kFingerprint;
    text += "a=setup:actpass\r\na=mid:" + mid + "\r\na=" + direction + "\r\na=rtcp-mux\r\n";
    if (kind == "audio") {
        text += "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=10;useinbandfec=1\r\n"
                "a=rtpmap:0 PCMU/8000\r\n";
    } else {
        text += "a=rtcp-rsize\r\na=rtpmap:96 VP8/90000\r\na=rtcp-fb:96 nack pli\r\n"
                "a=rtpmap:97 H264/90000\r\n"
                "a=fmtp:97 level-asymmetry-allowed=1;packetization-mode=1;"
                "profile-level-id=42e01f\r\n";
    }
    // Only a sending section announces a source: audio gets ssrc 1000 and video 1001, so the two
    // differ within one offer.
    if (direction == "sendonly")
        text += "a=ssrc:" + std::to_string(1000 + index) + " cname:" + connectionId_ + "\r\n";
    return text;
}

} // namespace orvo
