#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// What the stand-in media engine offers for one connection: an SDP with an audio section, and a
// video section unless the connection carries audio only, each with its connection address and
// host candidates, as a real engine gathers them before it reports the offer.
// Thread: any; the object is immutable after construction.
class StandInSessionDescription {
public:
    struct Candidate {
        std::string line;  // "candidate:..." without "a="
        std::string sdpMid;
        int sdpMLineIndex = 0;
    };

    // receiving: a subscription (recvonly sections) rather than a publication (sendonly).
    StandInSessionDescription(const std::string& connectionId, bool receiving, bool withVideo,
                              const std::string& hostAddress, int port, uint64_t sessionId);

    const std::string& offer() const { return offer_; }
    // The candidates in the order they are reported: per section, UDP first, then TCP.
    const std::vector<Candidate>& candidates() const { return candidates_; }

private:
    std::string section(const std::string& kind, int index, const std::string& direction,
                        const std::string& payloads);

    const std::string hostAddress_;
    const int port_;
    const std::string connectionId_;
    std::string offer_;
    std::vector<Candidate> candidates_;
};

} // namespace orvo
