#pragma once

#include <cstddef>
#include <string>

namespace orvo {

// The room server's stand-in for a media server's SDP answer: one section per media section
// of the offer (same media, transport and formats, its mid or else its index, its "a=rtpmap"
// lines), receiving what a publisher sends and sending what a subscriber receives, every
// address 0.0.0.0. Nothing else of the offer is taken over, so a text of one client never
// reaches another; at most kMaxSections sections are answered.
// Thread contract: stateless, any thread.
class SdpAnswer {
public:
    static constexpr size_t kMaxSections = 16;

    // `publisher`: the offer is for a connection that sends (a publication).
    static std::string answer(const std::string& offer, const std::string& streamId,
                              bool publisher);
};

} // namespace orvo
