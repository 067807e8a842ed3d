#pragma once

#include "common/JsonValue.h"
#include "common/RefPtr.h"
#include "transport/HttpTransferClient.h"

#include <cstdint>
#include <string>

namespace orvo {

// Posts a channel's reports through the engine's transfer client and forgets them: event
// records and the device record to the client-log service, the connect report to the API
// host. No answer comes back and nothing is retried. Every report takes the next request id of
// this channel (100, 101, ...), whatever its kind. Without a transfer client nothing is sent
// and no id is used.
// Thread contract: the engine thread only; posting only queues the transfer.
class ChannelReporter {
public:
    static constexpr uint32_t kFirstRequestId = 100;
    static constexpr int32_t kLogTimeoutSec = 15;
    static constexpr int32_t kConnectTimeoutSec = 30;
    static constexpr const char* kConnectReportPath = "/LogData/equipment";

    // "http://<host>/store-client-log/?act=", to which the report kind is appended.
    static std::string clientLogUrlBase(const std::string& serviceHost);

    // apiHost: host (and port, if any) of the API service of the connect report.
    ChannelReporter(std::string logUrlBase, std::string apiHost);
    ChannelReporter(const ChannelReporter&) = delete;
    ChannelReporter& operator=(const ChannelReporter&) = delete;

    // Takes a reference on client (null detaches).
    void setTransferClient(HttpTransferClient* client);
    bool canPost() const { return static_cast<bool>(transferClient_); }

    // Body "eventjson=<record>", tag "event", to the log URL base + "event".
    void postEvent(const std::string& record);
    // Body "devicejson=<record>", tag "device", to the log URL base + "device".
    void postDevice(const std::string& record);
    // The report text as the body, tag "/LogData/equipment", to "http://<apiHost>/LogData/equipment".
    void postConnect(const std::string& reportText);

    uint32_t nextRequestId() const { return nextRequestId_; }

private:
    void post(const std::string& tag, const std::string& url, JsonValue data, int32_t timeoutSec);

    const std::string logUrlBase_;
    const std::string apiHost_;
    RefPtr<HttpTransferClient> transferClient_;
    uint32_t nextRequestId_ = kFirstRequestId;
};

} // namespace orvo
