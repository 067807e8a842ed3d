#pragma once

#include <string>
#include <utility>

namespace orvo {

class IAudioFader;

// One remote user of a channel's room, kept in the channel's remote-user table under its lock.
// The user id is kept whole, whatever its length.
struct RemoteUserInfo {
    explicit RemoteUserInfo(std::string userId) : uid(std::move(userId)) {}

    std::string uid;
    // The user's playback gain: null until the application first sets a volume for the user;
    // the channel makes and frees it through avcore (create_audio_fader, delete_audio_fader).
    IAudioFader* fader = nullptr;
};

} // namespace orvo
