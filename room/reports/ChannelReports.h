#pragma once

#include "platform/os/ProcessCpuMeter.h"
#include "room/SdkClientInfo.h"
#include "room/reports/ChannelReporter.h"
#include "room/reports/EventReportRecord.h"
#include "room/reports/ReportedDevice.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvo {

class HttpTransferClient;
class IChannelCore;

// What a channel reports to the client-log service and the API host: its media events, join
// failures, reconnections, the connect and device records and the application's own events.
// Thread: engine thread.
class ChannelReports {
public:
    // processMetrics: the channel's CPU meter, which its statistics read too.
    ChannelReports(IChannelCore& core, os::ProcessCpuMeter& processMetrics)
        : core_(core), processMetrics_(processMetrics) {}

    // With each context: the reporter is made once (request ids of a channel's reports never
    // start again); empty endpoints are the production ones.
    void configure(const std::string& logUrlBase, const std::string& apiHost,
                   HttpTransferClient* transferClient, const std::string& appId,
                   const SdkClientInfo& clientInfo);
    // "actionID" of the last join acknowledgement that had one.
    void setActionId(const std::string& actionId) { actionId_ = actionId; }
    // The api address of the signalling line in use.
    void setLine(const std::string& line) { line_ = line; }
    const std::string& line() const { return line_; }

    void reportMediaEvent(const std::string& event, const std::string& description,
                          const std::string& streamId, const std::string& targetUserId,
                          bool state);
    void reportChannelModeMismatch(const std::string& event, const std::string& description,
                                   const std::string& streamId,
                                   const std::string& targetUserId, const std::string& message);
    void reportAckFailure(const std::string& event, const std::string& description,
                          const std::string& streamId, const std::string& targetUserId,
                          int64_t code, const std::string& message);
    void reportJoinFailure(const std::string& event, const std::string& description,
                           const std::string& streamId, const std::string& targetUserId,
                           int code, const std::string& message);
    // A device failure: "state" "false" with the error code and the device's name.
    void reportCameraOpen(const std::string& event, const std::string& description,
                          const std::string& streamId, const std::string& targetUserId,
                          int32_t errorCode, const std::string& deviceName);
    void reportMicOpen(const std::string& event, const std::string& description,
                       const std::string& streamId, const std::string& targetUserId,
                       int32_t errorCode, const std::string& deviceName);
    void reportSignalReconnect(const std::string& event, const std::string& description,
                               const std::string& streamId, const std::string& targetUserId);
    // 0 when the report was handed on, -1 for a text that is not JSON (or none), which reaches
    // the application as onError(2, ...).
    int eventReport_i(const std::optional<std::string>& json);
    void reportConnectInfo(int32_t clientRole, int32_t connectTimeMs);
    // Nothing once the channel was released.
    void reportDeviceInfo(bool released);

private:
    EventReportContext eventReportContext() const;
    // The current device with the status its key has in the channel's device tables.
    ReportedDevice currentCamera();
    ReportedDevice currentMicrophone();
    ReportedDevice currentSpeaker();

    IChannelCore& core_;
    std::unique_ptr<ChannelReporter> reporter_;
    std::string appId_;
    SdkClientInfo clientInfo_;
    std::string actionId_;
    std::string line_;
    // The process's CPU usage between this channel's readings; the first gives 0.
    os::ProcessCpuMeter& processMetrics_;
};

} // namespace orvo
