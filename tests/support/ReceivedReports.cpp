/*
 * Turns the requests kept by the test server into reports that tests can query. receivedReports
 * picks the decoding by request path, and reportsOf filters the result by kind and event.
 * waitForReports repeats both steps from the full request list at each check, so no state is
 * carried between checks.
 */
#include "tests/support/ReceivedReports.h"

#include "common/RapidJsonReader.h"
#include "common/StringUtils.h"
#include "tests/support/WaitUntil.h"

namespace orvo {
namespace {

constexpr char kClientLogPath[] = "/store-client-log/";
constexpr char kConnectPath[] = "/LogData/equipment";

} // namespace

std::string ReceivedReport::text(const std::string& key) const {
    // A client-log report fills only fields and a connect report only pairs, so the order of the
    // two lookups does not matter for reports built here.
    const auto member = fields.find(key);
    if (member != fields.end())
        return member->second.asString();
    for (const auto& [name, value] : pairs)
        if (name == key)
            return value;
    return std::string();
}

std::string formDecode(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // Both digits must lie within the text: in "%41" the test is 2 < 3 and gives 'A', while
        // the '%' of a trailing "%4" is copied as it is.
        if (value[i] == '%' && i + 2 < value.size()) {
            out += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += value[i] == '+' ? ' ' : value[i];
        }
    }
    return out;
}

std::vector<ReceivedReport> receivedReports(const HttpTestServer& server) {
    std::vector<ReceivedReport> reports;
    for (const HttpTestServer::Request& request : server.requests()) {
        ReceivedReport report;
        if (request.path == kConnectPath) {
            report.kind = "connect";
            for (const std::string& pair : splitString(request.body, "&")) {
                const size_t equals = pair.find('=');
                // Without '=' the position is npos, so substr takes the whole pair as the key and
                // the value is empty. Keys are kept undecoded.
                report.pairs.emplace_back(pair.substr(0, equals),
                                          equals == std::string::npos
                                              ? std::string()
                                              : formDecode(pair.substr(equals + 1)));
            }
        } else if (request.path == kClientLogPath) {
            // The kind is read from target, which has the query. The searched text is 5 characters
            // long, so "?act=event" gives "event"; whatever follows in the target is kept too.
            const size_t act = request.target.find("?act=");
            report.kind = act == std::string::npos ? "" : request.target.substr(act + 5);
            // The name before the first '=' is dropped; later ones belong to the record.
            const size_t equals = request.body.find('=');
            report.record =
                equals == std::string::npos ? "" : formDecode(request.body.substr(equals + 1));
            JsonValue parsed;
            parseJsonWithRapidJson(report.record, parsed);
            report.fields = parsed.asObject();
        } else {
            // Requests to other paths are left out, so they do not count in waitForReports.
            continue;
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

std::vector<ReceivedReport> reportsOf(const std::vector<ReceivedReport>& reports,
                                      const std::string& kind, const std::string& event) {
    std::vector<ReceivedReport> found;
    for (const ReceivedReport& report : reports)
        if (report.kind == kind && (event.empty() || report.text("event") == event))
            found.push_back(report);
    return found;
}

bool waitForReports(const HttpTestServer& server, const std::string& kind,
                    const std::string& event, size_t count, std::chrono::milliseconds deadline) {
    // More reports than asked for also satisfy the wait.
    return waitUntil(
        [&] { return reportsOf(receivedReports(server), kind, event).size() >= count; },
        deadline);
}

} // namespace orvo
