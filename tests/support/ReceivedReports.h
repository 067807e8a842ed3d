#pragma once

#include "common/JsonValue.h"
#include "tests/support/HttpTestServer.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace orvo {

// A channel report as an HttpTestServer received it, read back the way the services read it:
// the body's values form-decoded, an event or device record parsed.
struct ReceivedReport {
    std::string kind;    // the client-log "act" ("event", "device"), or "connect"
    std::string record;  // the decoded record text of an event or device report
    JsonObject fields;   // its members
    std::vector<std::pair<std::string, std::string>> pairs;  // a connect report, decoded

    // The text of a member of the record, or of a pair of the connect report; empty when absent.
    std::string text(const std::string& key) const;
};

// What a form decoder does with one value: %XX back to its byte, '+' to a blank.
std::string formDecode(const std::string& value);

// The reports among the server's requests, in arrival order: posts to "/store-client-log/"
// and to "/LogData/equipment".
std::vector<ReceivedReport> receivedReports(const HttpTestServer& server);

// Those of one kind whose "event" member is event (every one of the kind when event is empty).
std::vector<ReceivedReport> reportsOf(const std::vector<ReceivedReport>& reports,
                                      const std::string& kind, const std::string& event = "");

// Waits until the server holds `count` reports of the kind (and event); false at the deadline.
bool waitForReports(const HttpTestServer& server, const std::string& kind,
                    const std::string& event, size_t count,
                    std::chrono::milliseconds deadline = std::chrono::seconds(10));

} // namespace orvo
