#pragma once

#include <cstdint>
#include <string>

namespace orvo {

// What the engine tells the servers about this client; filled once by the engine and copied
// into every channel it makes.
struct SdkClientInfo {
    std::string sdkType;
    std::string sdkVersion;
    std::string osVersion;
    std::string deviceManufacturer;
    std::string deviceModel;
    std::string cpuModel;
    std::string cpuArchitecture;
    int32_t cpuCount = 0;
};

} // namespace orvo
