/*
 * Keeps the last error code of each camera and microphone in two separate maps behind one lock, so
 * a device report on one thread can read while another writes.
 */
#include "room/channel/media/DeviceStatusTables.h"

namespace orvo {
namespace {

// Takes no lock itself, so callers must already hold lock_. It returns a copy, and a stored 0
// stays distinct from a key that was never set.
std::optional<int32_t> lookUp(const std::map<std::string, int32_t>& table,
                              const std::string& key) {
    const auto found = table.find(key);
    if (found == table.end())
        return std::nullopt;
    return found->second;
}

} // namespace

void DeviceStatusTables::setCameraStatus(const std::string& key, int32_t error) {
    std::lock_guard<std::mutex> hold(lock_);
    cameraStatusByDevice_[key] = error;
}

void DeviceStatusTables::setMicStatus(const std::string& key, int32_t error) {
    std::lock_guard<std::mutex> hold(lock_);
    micStatusByDevice_[key] = error;
}

std::optional<int32_t> DeviceStatusTables::cameraStatus(const std::string& key) const {
    std::lock_guard<std::mutex> hold(lock_);
    return lookUp(cameraStatusByDevice_, key);
}

std::optional<int32_t> DeviceStatusTables::micStatus(const std::string& key) const {
    std::lock_guard<std::mutex> hold(lock_);
    return lookUp(micStatusByDevice_, key);
}

} // namespace orvo
