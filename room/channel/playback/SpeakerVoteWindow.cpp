/*
 * Keeps the last eight votes in a ring and recounts them, newest first, on each call to find the
 * id that leads.
 */
#include "room/channel/playback/SpeakerVoteWindow.h"

#include <algorithm>
#include <map>

namespace orvo {

std::string SpeakerVoteWindow::vote(const std::string& id) {
    static_assert((kSlots & (kSlots - 1)) == 0, "the slot mask needs a power of two");
    slots_[counter_ & (kSlots - 1)] = id;
    // The votes so far, this one included, newest first; a ring of at most kSlots.
    const uint32_t visits = static_cast<uint32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(counter_) + 1, kSlots));
    std::map<std::string, uint32_t> seen;
    std::string winner;
    uint32_t best = 0;
    for (uint32_t back = 0; back < visits; ++back) {
        const std::string& voted = slots_[(counter_ - back) & (kSlots - 1)];
        if (voted.empty())
            continue;
        uint32_t& count = seen[voted];
        if (count == 0) {
            count = 1;
            if (best == 0) {
                winner = voted;
                best = 1;
            }
        } else if (count == best) {
            // Only an id already at the top count can take the lead. Newest first B, A, A, B: B
            // leads with 1, A takes it with 2, and B's second vote only ties, so A wins.
            best = ++count;
            winner = voted;
        } else {
            ++count;
        }
    }
    ++counter_;
    return winner;
}

} // namespace orvo
