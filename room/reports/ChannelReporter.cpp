/*
 * Turns finished report texts into HTTP posts on a shared transfer client. The three public posts
 * differ in tag, URL, body and timeout, and meet in post(), which numbers the request and queues
 * it.
 */
#include "room/reports/ChannelReporter.h"

#include "room/reports/ReportValueEncoding.h"

#include <utility>

namespace orvo {
namespace {

constexpr int kJsonContentType = 1;

// The services read a record as the value of its one pair, so it is encoded like any other
// report value.
JsonValue recordParameter(const char* key, const std::string& record) {
    return JsonValue(JsonObject{{key, JsonValue(encodeReportValue(record))}});
}

} // namespace

std::string ChannelReporter::clientLogUrlBase(const std::string& serviceHost) {
    return "http://" + serviceHost + "/store-client-log/?act=";
}

ChannelReporter::ChannelReporter(std::string logUrlBase, std::string apiHost)
    : logUrlBase_(std::move(logUrlBase)), apiHost_(std::move(apiHost)) {}

void ChannelReporter::setTransferClient(HttpTransferClient* client) {
    transferClient_ = RefPtr<HttpTransferClient>(client);
}

void ChannelReporter::postEvent(const std::string& record) {
    post("event", logUrlBase_ + "event", recordParameter("eventjson", record), kLogTimeoutSec);
}

void ChannelReporter::postDevice(const std::string& record) {
    post("device", logUrlBase_ + "device", recordParameter("devicejson", record),
         kLogTimeoutSec);
}

void ChannelReporter::postConnect(const std::string& reportText) {
    // The text is already a list of encoded pairs, so it goes out as a plain string; encoding it
    // again would escape the '&' and '=' that separate the pairs.
    post(kConnectReportPath, "http://" + apiHost_ + kConnectReportPath, JsonValue(reportText),
         kConnectTimeoutSec);
}

void ChannelReporter::post(const std::string& tag, const std::string& url, JsonValue data,
                           int32_t timeoutSec) {
    // Leaving before the id is taken keeps the numbering without gaps: after 100 and 101, a post
    // without a client uses nothing and the next one sent is 102.
    if (!transferClient_)
        return;
    HttpRequestParams params;
    params.data = std::move(data);
    params.method = 1;
    params.timeoutSec = timeoutSec;
    transferClient_->postJson(nextRequestId_++, tag, url, params, kJsonContentType);
}

} // namespace orvo
