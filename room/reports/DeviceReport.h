#pragma once

#include "room/reports/ReportedDevice.h"

#include <cstdint>
#include <string>

namespace orvo {

// The values of the device report, read as the last step of a successful join.
struct DeviceReportInputs {
    std::string appId;
    std::string userId;
    std::string companyId;  // getconfig "company_id"
    std::string serialId;   // getconfig "serial_id", not the channel id
    int32_t processorCount = 0;
    double cpuRate = 0;  // percent of one processor used by the process since the last reading
    ReportedDevice camera;
    ReportedDevice microphone;
    ReportedDevice speaker;  // its state is not reported: "speaker_status" is always "true"
};

// The device record, members in this order: "app_id", "user_id", "company_id", "room_id",
// "num_of_process", "cpu_rate", "video_device", "video_status", "video_status_code",
// "mic_device", "mic_status", "mic_status_code", "speaker_device", "speaker_status". A status
// is "true" only for a recorded reason 0; the code of a device without a recorded reason is
// kNoDeviceStatusCode. Written with RapidJSON's Writer. Pure and thread-safe.
inline constexpr int32_t kNoDeviceStatusCode = -1;
std::string deviceRecordText(const DeviceReportInputs& inputs);

} // namespace orvo
