/*
 * Builds an SDP answer from an offer in two passes. The first collects the media sections with
 * their mids and rtpmap lines; the second writes the session header and one answering section for
 * each. The mids are settled in between, because the BUNDLE line that names them comes before the
 * sections.
 */
#include "tools/roomserver/SdpAnswer.h"

#include "common/StringUtils.h"

#include <vector>

namespace orvo {

namespace {

struct Section {
    std::vector<std::string> fields;  // of the "m=" line: media, port, transport, formats...
    std::string mid;
    std::vector<std::string> rtpmaps;
};

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

} // namespace

std::string SdpAnswer::answer(const std::string& offer, const std::string& streamId,
                              bool publisher) {
    std::vector<Section> sections;
    bool skipping = false;
    for (std::string line : splitString(offer, "\n")) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (startsWith(line, "m=")) {
            // Once the limit is reached, the lines of further sections are skipped as well;
            // otherwise they would be added to the last kept section.
            skipping = sections.size() == kMaxSections;
            if (!skipping)
                sections.push_back(Section{splitString(line.substr(2), " "), "", {}});
        } else if (!sections.empty() && !skipping) {
            if (startsWith(line, "a=mid:"))
                sections.back().mid = line.substr(6);
            else if (startsWith(line, "a=rtpmap:"))
                sections.back().rtpmaps.push_back(line);
        }
    }
    std::string bundle;
    for (size_t i = 0; i < sections.size(); ++i) {
        // Without a mid the index stands in, so the second section becomes "1" in both the bundle
        // and its own line.
        if (sections[i].mid.empty())
            sections[i].mid = std::to_string(i);
        bundle += " " + sections[i].mid;
    }
    // The session version is the stream id when it is a number, so answers tell streams apart.
    const bool numeric = !streamId.empty() && streamId.size() < 19 &&
                         streamId.find_first_not_of("0123456789") == std::string::npos;
    // At most 18 digits pass as a number, which fits a signed 64-bit value; other ids give 0.
    std::string sdp = "v=0\r\no=orvo-room-server " + (numeric ? streamId : std::string("0")) +
                      " 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n";
    if (!sections.empty())
        sdp += "a=group:BUNDLE" + bundle + "\r\n";
    for (const Section& section : sections) {
        std::string mline = section.fields.empty() ? std::string() : section.fields[0];
        mline += " 9";
        // Starts at 2 to leave out the offered port, replaced by 9: "audio 50000 UDP/TLS/RTP/SAVPF
        // 111" becomes "audio 9 UDP/TLS/RTP/SAVPF 111".
        for (size_t i = 2; i < section.fields.size(); ++i)
            mline += " " + section.fields[i];
        sdp += "m=" + mline + "\r\nc=IN IP4 0.0.0.0\r\na=mid:" + section.mid + "\r\n" +
               (publisher ? "a=recvonly\r\n" : "a=sendonly\r\n");
        for (const std::string& rtpmap : section.rtpmaps)
            sdp += rtpmap + "\r\n";
    }
    return sdp;
}

} // namespace orvo
