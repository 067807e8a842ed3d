#include "room/channel/playback/SpeakerVolumeReport.h"

#include "common/BoundedText.h"
#include "include/OrvoRecords.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/IChannelCore.h"

#include <algorithm>
#include <cassert>

namespace orvo {

void SpeakerVolumeReport::reportSpeakersVolume_i() {
    assert(core_.onEngineThread());
    SpeakerVolumeInfo speakers[kMaxSpeakers] = {};
    int count = 0;
    int totalVolume = 0;
    if (IMediaEngine* media = core_.mediaEngine())
        media->getChannelSpeakerVolumes(core_.roomId().c_str(), speakers, &count, &totalVolume);
    // A media engine may fill a user id to the end of its field without a NUL.
    for (SpeakerVolumeInfo& speaker : speakers)
        copyBoundedText(speaker.uid, sizeof speaker.uid, boundedTextOf(speaker.uid));
    const std::string winner = speakerVote_.vote(speakers[0].uid);
    ChannelNotifier& notifier = core_.notifier();
    if (winner != activeSpeaker_) {
        activeSpeaker_ = winner;
        notifier.notify(
            [&](IOrvoEngineEventHandler* handler) { handler->onActiveSpeaker(winner.c_str()); },
            [&](IOrvoChannelEventHandler* handler) {
                handler->onActiveSpeaker(notifier.channel(), winner.c_str());
            });
    }
    // The average is over every speaker the media engine counted, passed on or not.
    const unsigned passed = static_cast<unsigned>(std::clamp(count, 0, kMaxSpeakers));
    const int average = count > 0 ? totalVolume / count : 0;
    notifier.notify(
        [&](IOrvoEngineEventHandler* handler) {
            handler->onSpeakerVolumes(speakers, passed, average);
        },
        [&](IOrvoChannelEventHandler* handler) {
            handler->onSpeakerVolumes(notifier.channel(), speakers, passed, average);
        });
}

} // namespace orvo
