#pragma once

#include "include/OrvoRecords.h"

#include <string>

namespace orvo {

class IChannelCore;
class RemoteUsers;

// How loud each remote user of a channel is heard: a gain stage per user (its fader made by the
// media engine on the first volume for the user), applied to that user's decoded frames. The
// stage lives in the user's record of the remote-user table and goes with it.
// Thread: the volume on the engine thread, the frames on the media engine's threads; both take
// the table's lock only to find the user's stage, and each stage locks its own fader.
class PlaybackVolumes {
public:
    PlaybackVolumes(IChannelCore& core, RemoteUsers& users) : core_(core), users_(users) {}

    // The user's gain becomes volume / 100 (volume clamped to 0..100): 0, or -1 for a user not
    // in the room or when the media engine makes no fader. Engine thread.
    int adjustUserPlaybackSignalVolume_i(const std::string& uid, int volume);
    // Applies the user's gain to the frame in place; a user without one leaves it untouched.
    // A media thread; never waits for the engine thread.
    void processAudioFrame(const char* uid, AudioFrame* frame);

private:
    [[maybe_unused]] IChannelCore& core_;  // read only by the thread assertion
    RemoteUsers& users_;
};

} // namespace orvo
