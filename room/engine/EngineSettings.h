#pragma once

#include "include/OrvoBase.h"
#include "include/OrvoRecords.h"
#include "platform/thread/CriticalSection.h"
#include "room/SdkClientInfo.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace orvo {

class IEngineCore;

// The engine-wide settings that every channel created afterwards inherits (channel profile,
// client role, the client description and the bundle id), and the window list.
// Thread: every method runs on the calling thread; the texts are guarded by their own lock,
// the profile and role are atomic.
class EngineSettings {
public:
    explicit EngineSettings(IEngineCore& core);

    // 7 not initialised; 1 with onError(1, "") while the default channel is joined; else 0.
    int setChannelProfile(int profile);
    // 7 not initialised; stores the role and hands it to the default channel, whose answer it
    // returns (0 without one). Holds roleLock_ for the store and the channel's post.
    int setClientRole(int role);
    // The media engine's windows, each title cut to 512 bytes and terminated; *list null and
    // *count 0 without windows or media engine, result 0. 1 for a null list, 7 not initialised;
    // a null count gives no list.
    int getValidWindowList(WindowInfo** list, int* count, int flag);
    // 1 for a null list, 7 not initialised; else frees it, 0.
    int destroyValidWindowList(WindowInfo* list);
    // The rest of the description and the bundle id change only when osVersion, cpuModel and
    // cpuArchitecture are all given; a null text counts as empty. text8 and text9 are unused.
    void setDeviceInfo(const char* sdkType, const char* sdkVersion, const char* osVersion,
                       const char* deviceManufacturer, const char* deviceModel,
                       const char* cpuModel, const char* cpuArchitecture, const char* text8,
                       const char* text9, const char* bundleId);

    int32_t channelProfile() const { return channelProfile_.load(); }
    int32_t clientRole() const { return clientRole_.load(); }
    std::string bundleId();
    SdkClientInfo clientInfo();

private:
    IEngineCore& core_;
    std::atomic<int32_t> channelProfile_{kChannelProfileCommunication};
    std::atomic<int32_t> clientRole_{kClientRoleHost};
    CriticalSection roleLock_;  // orders setClientRole's store with its post to the channel
    CriticalSection lock_;  // guards the two below
    std::string bundleId_;
    SdkClientInfo clientInfo_;
};

} // namespace orvo
