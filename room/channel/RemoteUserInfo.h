#pragma once

#include <memory>
#include <string>
#include <utility>

namespace orvo {

class GainStage;

// One remote user of a channel's room, kept in the channel's remote-user table under its lock.
// The user id is kept whole, whatever its length.
struct RemoteUserInfo {
    explicit RemoteUserInfo(std::string userId) : uid(std::move(userId)) {}

    std::string uid;
    // The user's playback gain: null until the application first sets a volume for the user.
    // Shared, so a media thread that took it under the table's lock may finish its frame after
    // the user left; the stage frees its fader with the last holder.
    std::shared_ptr<GainStage> playbackGain;
};

} // namespace orvo
