#pragma once

#include "platform/thread/CriticalSection.h"
#include "room/PreloadedEffects.h"

#include <functional>
#include <map>
#include <string>

namespace orvo {

class IChannelCore;
class IMediaEngine;

// A channel's audio effects: each sound id whose start the media engine accepted (kept, with
// its path, through stops and ends until stopAllEffects), the files read into memory
// beforehand, and the stop, pause, resume and volume calls the media engine gets for them,
// singly or for every started effect in ascending id order. The media engine files an effect
// under the decimal text of its id.
// Preloaded bytes are shared with the playing effect that was started from them: unloading
// frees nothing the media engine still reads; the playing effect's hold ends when the media
// engine accepts a stop of it (a refused stop may leave it playing), when a start the media
// engine accepts replaces it (a refused one changes nothing), when it finished, or when the
// channel leaves for good (its effects are stopped then, while the media engine still runs).
// Results: 113 (with onError(113, "")) when not joined, except for the three volume calls.
// Thread: every operation runs on the calling thread (the started effects' lock is held around
// the media engine calls for its entries, the preloaded table's only for a lookup or a store,
// inside it or alone); onAudioEffectFinish_i and stopPreloadedPlayback_i on the engine thread.
class ChannelEffects {
public:
    explicit ChannelEffects(IChannelCore& core) : core_(core) {}

    // 0 started; -1 without a media engine or when the media engine refuses (nothing kept).
    // publish false plays locally only. Preloaded bytes go with the start when the id was
    // preloaded from this very path. The start runs under the started effects' lock.
    int playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan,
                   int gain, bool publish, int value1, int value2, int value3, int value4);
    // The id stays among the started effects.
    int stopEffect(int soundId);
    // Stops every started effect and forgets them, except one whose refused stop leaves it
    // reading preloaded bytes.
    int stopAllEffects();
    // 0 loaded or already loaded from this path; -1 loaded from another path, or the file
    // could not be read whole (nothing kept).
    int preloadEffect(int soundId, const char* filePath);
    // 0 unloaded; -1 not preloaded. A playing effect is not stopped.
    int unloadEffect(int soundId);
    // -2 for an id never started; else 0.
    int pauseEffect(int soundId);
    int pauseAllEffects();
    int resumeEffect(int soundId);
    int resumeAllEffects();
    // The volume of the started effect with the smallest id; 0 without one.
    int getEffectsVolume();
    // Every started effect gets the volume (not clamped); 0.
    int setEffectsVolume(int volume);
    // The media engine's answer for a started id; 0 otherwise.
    int setVolumeOfEffect(int soundId, int volume);

    // The media engine's effect ended: the application hears of it; the tables stay.
    void onAudioEffectFinish_i(int soundId);
    // The channel leaves for good: every started effect that reads preloaded bytes is stopped,
    // so that no byte the channel frees is still read.
    void stopPreloadedPlayback_i();

    // The key the media engine files the effect under ("%d").
    static std::string keyOf(int soundId);

private:
    // The id's pause (pause true) or resume; -2 for an id never started.
    int pauseOrResume(int soundId, bool pause, const char* name);
    int pauseOrResumeAll(bool pause, const char* name);
    // Joined, else onError(113, "") and false.
    bool joined();
    // After the join check, act on the media engine under the started effects' lock; 0
    // without a media engine.
    int withStartedEffects(const std::function<int(IMediaEngine&)>& act);

    IChannelCore& core_;
    // Guards playingEffects_, and is held around the media engine calls for its entries.
    CriticalSection playingEffectsLock_;
    std::map<int, std::string> playingEffects_;  // sound id -> path
    PreloadedEffects preloaded_;
};

} // namespace orvo
