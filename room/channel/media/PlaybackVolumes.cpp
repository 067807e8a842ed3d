/*
 * Gives each remote user a playback gain set on the engine thread and applied on media threads.
 * The two sides meet in the user's record: a volume creates the stage there, a frame only looks
 * for it. Each copies the shared pointer under the table's lock, so the stage outlives a record
 * removed meanwhile.
 */
#include "room/channel/media/PlaybackVolumes.h"

#include "common/TextOrEmpty.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/RemoteUsers.h"
#include "room/engine/GainStage.h"

#include <algorithm>
#include <cassert>
#include <memory>

namespace orvo {

namespace {

constexpr int kMaxUserVolume = 100;
constexpr char kMismatchText[] = "recording unmatching frame size...";

} // namespace

int PlaybackVolumes::adjustUserPlaybackSignalVolume_i(const std::string& uid, int volume) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::adjustUserPlaybackSignalVolume";
    std::shared_ptr<GainStage> gain;
    const bool known = users_.withUser(uid, [&gain](RemoteUserInfo& user) {
        if (!user.playbackGain)
            user.playbackGain = std::make_shared<GainStage>(kMismatchText);
        gain = user.playbackGain;
    });
    if (!known) {
        ORVO_LOG(kLogError, "no user %s", uid.c_str());
        return -1;
    }
    // 250 is cut to 100 and gives 1.0, 35 gives 0.35, -5 gives 0; dividing by 100 as an integer
    // would drop the fraction.
    const int clamped = std::clamp(volume, 0, kMaxUserVolume);
    return gain->setGain(static_cast<float>(clamped / 100.0));
}

void PlaybackVolumes::processAudioFrame(const char* uid, AudioFrame* frame) {
    std::shared_ptr<GainStage> gain;
    users_.withUser(textOrEmpty(uid), [&gain](RemoteUserInfo& user) { gain = user.playbackGain; });
    if (gain)
        gain->process(frame, "processAudioFrame");
}

} // namespace orvo
