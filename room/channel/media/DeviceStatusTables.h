#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orvo {

// The error code of the last state change of each camera and microphone, by device key
// (0: the device works). The device events write them; the connect and device reports read
// them. Entries are never removed while the channel lives.
// Thread: any; the lock is held for one store or lookup only.
class DeviceStatusTables {
public:
    void setCameraStatus(const std::string& key, int32_t error);
    void setMicStatus(const std::string& key, int32_t error);
    // None when the device never reported a state change.
    std::optional<int32_t> cameraStatus(const std::string& key) const;
    std::optional<int32_t> micStatus(const std::string& key) const;

private:
    mutable std::mutex lock_;
    std::map<std::string, int32_t> cameraStatusByDevice_;
    std::map<std::string, int32_t> micStatusByDevice_;
};

} // namespace orvo
