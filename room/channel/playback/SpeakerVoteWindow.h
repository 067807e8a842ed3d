#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// The vote over a channel's last eight speaker reports: each report votes for its loudest
// speaker (empty: nobody spoke), and the id seen most often among the last eight votes wins.
// Among ids tied at the top count, the one that reached it first, counting from the newest
// vote backwards, wins; so with no repeat the newest non-empty vote wins.
// Thread: one thread at a time (the channel's engine thread).
class SpeakerVoteWindow {
public:
    // A power of two: the slot of a vote is the vote count masked.
    static constexpr uint32_t kSlots = 8;

    // Records the vote and gives the winner over the last kSlots votes (empty when each of
    // them was empty).
    std::string vote(const std::string& id);

private:
    std::vector<std::string> slots_ = std::vector<std::string>(kSlots);
    uint32_t counter_ = 0;
};

} // namespace orvo
