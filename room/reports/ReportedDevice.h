#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvo {

// A camera, microphone or speaker as the connect and device reports describe it: the name the
// media engine gives for the current device and the reason of the last state change recorded
// under its key (none when the device never reported one).
struct ReportedDevice {
    std::string name;
    std::optional<int32_t> lastReason;
};

} // namespace orvo
