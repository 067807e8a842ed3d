/*
 * Keeps the values that channels take over from the engine, and copies the media engine's window
 * list into memory the caller can keep. Profile and role are atomics, so their getters take no
 * lock; the client description and bundle id are written under lock_ and handed out as copies. The
 * profile, role and window-list calls check initialisation first and report error 7 before
 * changing anything, while setDeviceInfo has no such check. A list from getValidWindowList has to
 * come back through destroyValidWindowList.
 */
#include "room/engine/EngineSettings.h"

#include "common/BoundedText.h"
#include "logger/LogStatement.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/MediaWindowEntry.h"
#include "logger/SdkLog.h"
#include "platform/os/SystemInfo.h"

#include <algorithm>
#include <cstring>
#include "room/EngineSingleton.h"
#include "room/OrvoChannelImpl.h"
#include "room/channel/ApplicationCallHold.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/IEngineCore.h"

namespace orvo {

namespace {

constexpr char kBundleId[] = "com.orvokit.sdk";
// The media engine's window titles are copied up to this many bytes.
constexpr size_t kWindowTitleCopyBytes = 512;

// Supplies the description that stands until setDeviceInfo replaces parts of it; setDeviceInfo
// leaves cpuCount as set here.
SdkClientInfo makeClientInfo() {
    SdkClientInfo info;
    info.sdkType = "C++ SDK";
    info.sdkVersion = std::string("cpp ") + kSdkVersion;
    info.osVersion = os::osVersion();
    info.cpuModel = os::processorName();
    info.cpuArchitecture = os::architecture();
    info.cpuCount = os::processorCount();
    return info;
}

} // namespace

EngineSettings::EngineSettings(IEngineCore& core)
    : core_(core), bundleId_(kBundleId), clientInfo_(makeClientInfo()) {}

int EngineSettings::setChannelProfile(int profile) {
    if (!core_.isInitialized()) {
        core_.onError(kOrvoErrNotInitialized, "");
        return kOrvoErrNotInitialized;
    }
    // Checked before the store, so a refused call leaves the earlier profile in place. The profile
    // number itself is not range-checked here.
    if (core_.channels().defaultChannelJoined()) {
        core_.onError(kOrvoErrGeneric, "");
        return kOrvoErrGeneric;
    }
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::setChannelProfile profile=" << profile;
    channelProfile_ = profile;
    return kOrvoOk;
}

int EngineSettings::setClientRole(int role) {
    if (!core_.isInitialized()) {
        core_.onError(kOrvoErrNotInitialized, "");
        return kOrvoErrNotInitialized;
    }
    // The store and the default channel's post go together, so two callers cannot leave the
    // stored role and the channel's apart (the channel applies its posts in order).
    CritScope lock(&roleLock_);
    // Stored before the channel is looked up, so the role is kept even when there is no default
    // channel or the channel answers with an error.
    clientRole_ = role;
    const ApplicationCallHold call(core_.mediaHold(), core_.channels());
    OrvoChannelImpl* channel = call.channel();
    return channel ? channel->setClientRole(role) : kOrvoOk;
}

int EngineSettings::getValidWindowList(WindowInfo** list, int* count, int flag) {
    if (!core_.isInitialized()) {
        core_.onError(kOrvoErrNotInitialized, "");
        return kOrvoErrNotInitialized;
    }
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::getValidWindowList";
    if (!list)
        return kOrvoErrGeneric;
    *list = nullptr;
    // The media engine writes the count through its pointer: without one there is no list.
    int ignoredCount = 0;
    int* countOut = count ? count : &ignoredCount;
    *countOut = 0;
    const MediaEngineHold::Use media = core_.useMediaEngine();
    // Both outputs are already cleared here, so this early 0 leaves the caller with a null list
    // and not a stale pointer.
    if (!media || !count)
        return kOrvoOk;
    MediaWindowEntry* mediaList = nullptr;
    media->getValidWindowList(&mediaList, countOut, flag);
    if (*countOut > 0 && mediaList) {
        const int entries = *countOut;
        WindowInfo* windows = new WindowInfo[static_cast<size_t>(entries)];
        for (int i = 0; i < entries; ++i) {
            windows[i].windowId = mediaList[i].windowId;
            // The scan stops at the smaller of the source array's size and 512, so a title without
            // a terminator is not read past its array. With a 1024-byte array, a 600-byte title
            // gives length 512 and a 20-byte title gives 20. The destination's size is then a
            // second limit in copyBoundedText.
            const size_t length =
                strnlen(mediaList[i].title, std::min(sizeof(mediaList[i].title), kWindowTitleCopyBytes));
            copyBoundedText(windows[i].title, sizeof(windows[i].title),
                            std::string(mediaList[i].title, length));
        }
        *list = windows;
    } else {
        *countOut = 0;
    }
    // Handed back on both branches, and only after the entries were copied out of it.
    media->destroyValidWindowList(mediaList);
    return kOrvoOk;
}

int EngineSettings::destroyValidWindowList(WindowInfo* list) {
    if (!core_.isInitialized()) {
        core_.onError(kOrvoErrNotInitialized, "");
        return kOrvoErrNotInitialized;
    }
    if (!list)
        return kOrvoErrGeneric;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::destroyValidWindowList";
    // Pairs with the new[] in getValidWindowList, so only a pointer from there may be passed, and
    // only once.
    delete[] list;
    return kOrvoOk;
}

void EngineSettings::setDeviceInfo(const char* sdkType, const char* sdkVersion,
                                   const char* osVersion, const char* deviceManufacturer,
                                   const char* deviceModel, const char* cpuModel,
                                   const char* cpuArchitecture, const char* /*text8*/,
                                   const char* /*text9*/, const char* bundleId) {
    // Building a std::string from a null pointer is undefined behaviour, so optional texts go
    // through this helper.
    const auto text = [](const char* value) { return std::string(value ? value : ""); };
    ORVO_LOG(kLogDebug, "deviceManufacturer: %s, devicemodel: %s",
             text(deviceManufacturer).c_str(), text(deviceModel).c_str());
    CritScope lock(&lock_);
    clientInfo_.sdkType = text(sdkType);
    clientInfo_.sdkVersion = text(sdkType) + " " + text(sdkVersion);
    // The two SDK fields have already changed at this point. With sdkType "kit", sdkVersion "1.2"
    // and a null cpuModel, the stored version becomes "kit 1.2" while the system, device,
    // processor and bundle fields keep their former values.
    if (!osVersion || !cpuModel || !cpuArchitecture)
        return;
    clientInfo_.osVersion = osVersion;
    clientInfo_.deviceManufacturer = text(deviceManufacturer);
    clientInfo_.deviceModel = text(deviceModel);
    clientInfo_.cpuModel = cpuModel;
    clientInfo_.cpuArchitecture = cpuArchitecture;
    // Once the three required texts are given, a null bundleId replaces the built-in id with an
    // empty text.
    bundleId_ = text(bundleId);
}

std::string EngineSettings::bundleId() {
    CritScope lock(&lock_);
    return bundleId_;
}

// The whole record is copied in one hold of the lock, so a reader cannot get a mix of old and new
// fields.
SdkClientInfo EngineSettings::clientInfo() {
    CritScope lock(&lock_);
    return clientInfo_;
}

} // namespace orvo
