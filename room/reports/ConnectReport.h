#pragma once

#include "room/reports/ReportedDevice.h"

#include <cstdint>
#include <string>

namespace orvo {

// The values of the connect report, read when the join acknowledgement succeeds.
struct ConnectReportInputs {
    std::string serialId;   // getconfig "serial_id"
    std::string companyId;  // getconfig "company_id"
    std::string userId;
    int clientRole = 1;
    std::string selfIp;  // getconfig "user_info"."self_ip"
    std::string city;    // getconfig "user_info"."city"
    std::string deviceModel;
    std::string cpuArchitecture;
    std::string sdkVersion;
    std::string osVersion;
    int32_t connectTimeMs = 0;  // from the start of this join to now
    ReportedDevice camera;
    ReportedDevice microphone;
    ReportedDevice speaker;
};

// "serial=...&companyid=...&peerid=...&peername=...&peerrole=...&ip=...&city=...
// &devicemodel=...&cpuarchitecture=...&sdkversion=...&sdkdate=20210715&osversion=...
// &connecttime=...&routename=...&videoinput=...&audioinput=...&audiooutput=...
// &videousable=...&audiousable=...&redirectcount=0". A device is usable unless its last
// reason is non-zero. Values go in as they are, except that one holding '&' or '=' is
// percent-encoded (encodeReportValue). Pure and thread-safe.
std::string connectReportText(const ConnectReportInputs& inputs);

} // namespace orvo
