#pragma once

#include "include/OrvoBase.h"
#include "include/OrvoRecords.h"
#include "platform/avcore/ScreenCaptureConfig.h"

#include <atomic>
#include <cstdint>

namespace orvo {

class IChannelCore;
class IMediaEngine;

// Sharing the local screen, a display or one window, as the "screen" stream of the local
// user: the channel checks that no capture runs and that a window is one the media engine
// lists, hands the capture settings to the media engine, publishes the stream the media
// engine names and, on stop, closes it and withdraws it. It also passes windows to the media
// engine's extra-window list and switches the capture of the speaker sound while sharing.
// Thread: the public operations on any thread (checks on the calling thread, bodies posted to
// the engine thread); `_i` bodies on the engine thread, which alone writes the configuration.
class ScreenCapture {
public:
    // The media engine captures the screen already.
    static constexpr int kScreenInUse = 5;

    explicit ScreenCapture(IChannelCore& core) : core_(core) {}

    // 0 once handed on (whatever the media engine answers later), 5 while the screen is
    // captured or another start is on its way, 2 for null parameters, -1 with onError(113, "")
    // while not joined. Checks on the calling thread, the capture posted to the engine thread.
    int startScreenCaptureByDisplayId(uint32_t displayId,
                                      const ScreenCaptureParameters* parameters);
    // As by display; -1 also without a media engine and for a window the media engine does
    // not list.
    int startScreenCaptureByWindowId(WindowId windowId,
                                     const ScreenCaptureParameters* parameters);
    // Calling thread; no join check.
    void addExtWindowID(WindowId windowId);
    void removeExtWindowID(WindowId windowId);
    // 0 once handed on, -1 with onError(113, "") while not joined. Posted to the engine thread.
    int stopScreenCapture();
    // Calling thread: 0 done, 113 with onError(113, "") while not joined, -1 while not sharing
    // or without a media engine.
    int startSpeakerCaptureWhileSharing();
    int stopSpeakerCaptureWhileSharing();

    // Engine thread. Each body refuses as its call does while not joined: posted behind a
    // leave's pause, it comes after the tail, out of the room.
    void startScreenCaptureByDisplayId_i(uint32_t displayId, ScreenCaptureParameters parameters);
    // 0 captured, -1 otherwise (the application has had its answer already).
    int startScreenCaptureByWindowId_i(WindowId windowId, ScreenCaptureParameters parameters);
    void stopScreenCapture_i();
    // A leave out of the room ends the sharing as far as the channel knows; a reconnection's
    // leave does not, the capture goes on meanwhile.
    void onLeave() { screenSharing_.store(false); }
    // After a rejoin: whether the capture went on through the line loss; when it has not, the
    // sharing has ended.
    bool captureWentOn_i();

private:
    // 2 for a null record, -1 with onError(113, "") while not joined; else 0.
    int refuseStart(const ScreenCaptureParameters* parameters);
    // Calling thread: false while the screen is in use or another start is still on its way
    // to the media engine (its body not run yet, so the in-use test cannot see it); true
    // takes the claim, which the posted body gives back or the caller when it refuses.
    bool claimStart(IMediaEngine& media);
    // Fills the configuration (the region only for a display), starts the capture and
    // publishes it; false when the media engine refuses.
    bool capture_i(IMediaEngine& media, WindowId sourceId, int32_t sourceKind,
                   const ScreenCaptureParameters& parameters);
    // The capture started: its stream goes to the room when the media engine names one.
    void publishScreen_i(IMediaEngine& media);
    bool windowListed(IMediaEngine& media, WindowId windowId) const;
    int speakerCapture(const char* method, bool start);

    IChannelCore& core_;
    std::atomic<bool> screenSharing_{false};
    // Held by the start whose checks passed until its posted body has run (claimStart).
    std::atomic<bool> startClaimed_{false};
    ScreenCaptureConfig screenCaptureConfig_;
};

} // namespace orvo
