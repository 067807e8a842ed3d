/*
 * Captures a display or a window and publishes it as the "screen" stream. A start is checked and
 * claimed on the calling thread, then its posted body fills the capture configuration, starts the
 * media engine's capture and publishes the stream; the claim is given up once the body has run.
 * screenSharing_ is set by a successful start and cleared by a stop or by captureWentOn_i(), and
 * speaker capture is accepted only while it is set. Both flags are shared between calling threads
 * and the engine thread, while the configuration is filled on the engine thread.
 */
#include "room/channel/playback/ScreenCapture.h"

#include "common/TextOrEmpty.h"
#include "logger/LogStatement.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/MediaWindowEntry.h"
#include "room/ChannelStates.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/messages/MessageArgs.h"

#include <cassert>
#include <cstring>
#include <string>

namespace orvo {
namespace {

// Passed twice, to isSourceInUse() as well as to sendPublishCMD(), so the check and the
// publication name the source alike.
constexpr char kScreen[] = "screen";
// The window-list request of a window capture.
constexpr int kWindowListFlag = 1;

// capture_i() copies the region byte for byte with the size of its target; with unequal sizes it
// would read past the region or lose part of it.
static_assert(sizeof(ScreenCaptureParameters::region) ==
                  sizeof(ScreenCaptureConfig::displayOptions),
              "the region travels as the display options");

} // namespace

// Null parameters are found before the join is checked, so they give kOrvoErrInvalidArgument
// without an onError(), in the room or out of it. After kOrvoOk the callers may dereference the
// pointer; they test the result as a condition, which needs kOrvoOk to be 0.
int ScreenCapture::refuseStart(const ScreenCaptureParameters* parameters) {
    if (!parameters)
        return kOrvoErrInvalidArgument;
    return refuseUnlessJoined(core_) ? kOrvoFailed : kOrvoOk;
}

int ScreenCapture::startScreenCaptureByDisplayId(uint32_t displayId,
                                                 const ScreenCaptureParameters* parameters) {
    if (const int refused = refuseStart(parameters))
        return refused;
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (media && !claimStart(*media.get()))
        return kScreenInUse;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::startScreenCaptureByDisplayId"
                               << core_.logIds();
    // The parameters are copied because the caller's struct may be gone when the body runs.
    // claimed records whether this call took the claim: without a media engine it took none, and
    // clearing the flag then could undo the claim of another start.
    core_.post([this, displayId, copy = *parameters, claimed = bool(media)] {
        startScreenCaptureByDisplayId_i(displayId, copy);
        if (claimed)
            startClaimed_.store(false);
    });
    return kOrvoOk;
}

void ScreenCapture::startScreenCaptureByDisplayId_i(uint32_t displayId,
                                                    ScreenCaptureParameters parameters) {
    assert(core_.onEngineThread());
    if (refuseUnlessJoined(core_))
        return;
    // The display id is widened to the window id type because the configuration has one source
    // field for both; the kind tells them apart.
    if (IMediaEngine* media = core_.mediaEngine())
        capture_i(*media, WindowId{displayId}, ScreenCaptureConfig::kDisplay, parameters);
}

int ScreenCapture::startScreenCaptureByWindowId(WindowId windowId,
                                                const ScreenCaptureParameters* parameters) {
    if (const int refused = refuseStart(parameters))
        return refused;
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (!media)
        return kOrvoFailed;
    if (!claimStart(*media.get()))
        return kScreenInUse;
    // Looked up on the calling thread, so a missing window is told by the return value. The claim
    // is already taken here, so this exit has to give it back.
    if (!windowListed(*media.get(), windowId)) {
        startClaimed_.store(false);
        ORVO_LOG_LINE(kSdkLogWarning)
            << "[invoke] OrvoChannelImpl::startScreenCaptureByWindowId_i, not found window, id="
            << windowId << core_.logIds();
        return kOrvoFailed;
    }
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::startScreenCaptureByWindowId"
                               << core_.logIds();
    core_.post([this, windowId, copy = *parameters] {
        startScreenCaptureByWindowId_i(windowId, copy);
        startClaimed_.store(false);
    });
    return kOrvoOk;
}

// The posted call drops this result, as the application already got its 0; a capture that fails
// here is not reported through it.
int ScreenCapture::startScreenCaptureByWindowId_i(WindowId windowId,
                                                  ScreenCaptureParameters parameters) {
    assert(core_.onEngineThread());
    if (refuseUnlessJoined(core_))
        return kOrvoFailed;
    IMediaEngine* media = core_.mediaEngine();
    const bool captured =
        media && capture_i(*media, windowId, ScreenCaptureConfig::kWindow, parameters);
    return captured ? kOrvoOk : kOrvoFailed;
}

// exchange() returns the former value, so of two starts arriving together one sees false and goes
// on while the other sees true and is refused with kScreenInUse. Claiming before asking the engine
// covers the time in which a start is posted but its capture has not begun.
bool ScreenCapture::claimStart(IMediaEngine& media) {
    if (startClaimed_.exchange(true))
        return false;
    if (!media.isSourceInUse(kScreen, kScreen))
        return true;
    // Given back because the screen is taken by a running source; a claim left set would refuse
    // later starts even after that source ended.
    startClaimed_.store(false);
    return false;
}

bool ScreenCapture::capture_i(IMediaEngine& media, WindowId sourceId, int32_t sourceKind,
                              const ScreenCaptureParameters& parameters) {
    screenCaptureConfig_.sourceId = sourceId;
    screenCaptureConfig_.sourceKind = sourceKind;
    // Only a display capture takes the region; for a window the display options are not written.
    if (sourceKind == ScreenCaptureConfig::kDisplay)
        memcpy(screenCaptureConfig_.displayOptions, &parameters.region,
               sizeof(screenCaptureConfig_.displayOptions));
    screenCaptureConfig_.active = 1;
    // The focus goes to flag1 and the cursor to flag0, against the order of the numbers; a mix-up
    // would not be noticed when building.
    screenCaptureConfig_.flag1 = parameters.windowFocus;
    screenCaptureConfig_.flag0 = parameters.captureMouseCursor;
    screenCaptureConfig_.value0 = parameters.frameRate;
    // Publication waits for a capture that really started. On failure nothing is published and
    // screenSharing_ stays as it was.
    if (!media.startScreenCapture(core_.roomId().c_str(), core_.localUserId().c_str(),
                                  &screenCaptureConfig_))
        return false;
    publishScreen_i(media);
    return true;
}

void ScreenCapture::publishScreen_i(IMediaEngine& media) {
    const std::string connection = textOrEmpty(
        media.getScreenConnectionId(core_.roomId().c_str(), core_.localUserId().c_str()));
    if (!connection.empty())
        core_.sendPublishCMD(true, connection, kScreen, kScreen, "");
    // Set even when the engine names no connection: the capture runs then, only no publish command
    // was sent.
    screenSharing_.store(true);
}

// The engine hands out the list and takes it back through destroyValidWindowList(). The loop
// therefore ends by its condition and not by a return, so that the list is given back on a match
// too. A null list or a count of 0 gives false.
bool ScreenCapture::windowListed(IMediaEngine& media, WindowId windowId) const {
    MediaWindowEntry* list = nullptr;
    int count = 0;
    media.getValidWindowList(&list, &count, kWindowListFlag);
    bool listed = false;
    for (int i = 0; list && i < count && !listed; ++i)
        listed = list[i].windowId == windowId;
    media.destroyValidWindowList(list);
    return listed;
}

int ScreenCapture::stopScreenCapture() {
    if (refuseUnlessJoined(core_))
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::stopScreenCapture"
                               << core_.logIds();
    core_.post([this] { stopScreenCapture_i(); });
    return kOrvoOk;
}

void ScreenCapture::stopScreenCapture_i() {
    assert(core_.onEngineThread());
    if (refuseUnlessJoined(core_))
        return;
    IMediaEngine* media = core_.mediaEngine();
    // If the engine does not confirm the stop, the stream stays published and screenSharing_ stays
    // set, so a later stop can try again.
    if (!media || !media->stopScreenCapture(true))
        return;
    const std::string connection = textOrEmpty(media->getCapturingScreenConnectionId());
    if (!connection.empty()) {
        media->closeConnection(connection.c_str());
        core_.innerStreamState(connection, kStreamRemoved, 0);
        core_.sendUnPublishCMD(true, connection, 0, true);
    }
    screenSharing_.store(false);
}

// Asks and corrects at once: with screenSharing_ set but no capturing connection in the engine, it
// clears the flag and returns false, and speaker capture is refused from then on.
bool ScreenCapture::captureWentOn_i() {
    assert(core_.onEngineThread());
    IMediaEngine* media = core_.mediaEngine();
    const bool capturing =
        screenSharing_.load() && media &&
        !textOrEmpty(media->getCapturingScreenConnectionId()).empty();
    if (!capturing)
        screenSharing_.store(false);
    return capturing;
}

void ScreenCapture::addExtWindowID(WindowId windowId) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::addExtWindowID";
    // There is no join check, so windows can be added out of the room too; without a media engine
    // the call does nothing.
    if (const MediaEngineHold::Use media = core_.useMediaEngine())
        media->addExtWindowID(windowId);
}

void ScreenCapture::removeExtWindowID(WindowId windowId) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::removeExtWindowID";
    if (const MediaEngineHold::Use media = core_.useMediaEngine())
        media->removeExtWindowID(windowId);
}

int ScreenCapture::startSpeakerCaptureWhileSharing() {
    return speakerCapture("startSpeakerCaptureWhileSharing", true);
}

int ScreenCapture::stopSpeakerCaptureWhileSharing() {
    return speakerCapture("stopSpeakerCaptureWhileSharing", false);
}

int ScreenCapture::speakerCapture(const char* method, bool start) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::" << method;
    // Returns the refusal's own code, where the capture operations turn it into kOrvoFailed.
    if (const int refused = refuseUnlessJoined(core_))
        return refused;
    const MediaEngineHold::Use media = core_.useMediaEngine();
    // The flag is set by the body of a start, so a call made right after a start returned 0 can
    // still fail until that body has run.
    if (!screenSharing_.load() || !media)
        return kOrvoFailed;
    if (start)
        media->startSpeakerCaptureWhileSharing();
    else
        media->stopSpeakerCaptureWhileSharing();
    return kOrvoOk;
}

} // namespace orvo
