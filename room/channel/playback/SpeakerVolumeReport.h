#pragma once

#include "room/channel/playback/SpeakerVoteWindow.h"

#include <string>

namespace orvo {

class IChannelCore;

// A channel's part of each volume-indication tick: the media engine's loudest speakers of the
// room (up to three, with their average volume) go to the application as onSpeakerVolumes,
// and the first of them votes for the active speaker; onActiveSpeaker tells of a change of the
// vote's winner (also to nobody). The vote and the active speaker last as long as the channel,
// across leaves and joins.
// Thread: engine thread.
class SpeakerVolumeReport {
public:
    // The entries a report passes on at most.
    static constexpr int kMaxSpeakers = 3;

    explicit SpeakerVolumeReport(IChannelCore& core) : core_(core) {}

    void reportSpeakersVolume_i();

private:
    IChannelCore& core_;
    SpeakerVoteWindow speakerVote_;
    std::string activeSpeaker_;
};

} // namespace orvo
