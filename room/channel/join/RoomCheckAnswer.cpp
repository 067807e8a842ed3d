/*
 * Checks the answers of getconfig and renewToken and copies their values into the channel's
 * session record. readCheckRoomAnswer goes through fixed stages: required keys, the server's
 * result, the serial identity through the reader passed in, device configurations, signal lines,
 * and last the signature, location and token time. Each stage that fails returns at once, so later
 * fields keep their earlier values. The outcome tells the caller what to act on, while the session
 * holds the data. answerTextForLog works apart from this, on a filtered copy of an answer.
 */
#include "room/channel/join/RoomCheckAnswer.h"

#include "common/StringUtils.h"

namespace orvo {
namespace {

bool has(const JsonObject& object, const char* key) {
    return object.find(key) != object.end();
}

// Gives a shared null for a missing key, so callers can chain a conversion without a check of
// their own. The reference points into the object, which has to outlive it.
const JsonValue& member(const JsonObject& object, const char* key) {
    static const JsonValue null;
    auto it = object.find(key);
    return it == object.end() ? null : it->second;
}

// The server's result code: a number that is not 0 although its low 32 bits are (4294967296,
// 0.5) is a refusal, never a success.
int32_t resultCode(const JsonValue& value) {
    const int32_t code = value.asInt();
    if (code == 0 && !value.isNot(kJsonNumber) && value.asDouble() != 0)
        return -1;
    return code;
}

// Needs all six keys and then usable values: addresses that are not empty and ports above 0.
// "name" may be missing. The line is filled before its values are judged, so on false its content
// is to be dropped.
bool readSignalLine(const JsonObject& entry, SignalLineInfo& line) {
    for (const char* key : {"signal_tcp_addr", "signal_tcp_port_msg", "signal_tcp_port_wss",
                            "signal_udp_addr", "signal_udp_port_msg", "api_addr"})
        if (!has(entry, key))
            return false;
    line.name = member(entry, "name").asString();
    line.signal_tcp_addr = member(entry, "signal_tcp_addr").asString();
    line.signal_tcp_port_msg = member(entry, "signal_tcp_port_msg").asInt();
    line.signal_tcp_port_wss = member(entry, "signal_tcp_port_wss").asInt();
    line.signal_udp_addr = member(entry, "signal_udp_addr").asString();
    line.signal_udp_port_msg = member(entry, "signal_udp_port_msg").asInt();
    line.api_addr = member(entry, "api_addr").asString();
    return !line.signal_tcp_addr.empty() && line.signal_tcp_port_msg > 0 &&
           line.signal_tcp_port_wss > 0 && !line.signal_udp_addr.empty() &&
           line.signal_udp_port_msg > 0 && !line.api_addr.empty();
}

void readDeviceConfigs(const JsonObject& answer, RoomCheckResult& outcome) {
    // Presence is recorded apart from content: "dev_configs": [] sets hasDevConfigs with no
    // entries, while a missing key leaves it false.
    if (has(answer, "dev_configs")) {
        outcome.hasDevConfigs = true;
        const JsonValue& list = member(answer, "dev_configs");
        if (list.is(kJsonArray))
            for (const JsonValue& config : list.asArray())
                outcome.devConfigs.push_back(config.asString());
    }
    const JsonValue& related = member(answer, "dev_related_cfgs");
    if (!related.is(kJsonArray))
        return;
    for (const JsonValue& value : related.asArray()) {
        // An element that is no object reads as an empty one and so counts as malformed:
        // [{"type":"a","value":"b"}, 5] gives one configuration and a count of 1.
        const JsonObject entry = value.asObject();
        if (!has(entry, "type") || !has(entry, "value")) {
            ++outcome.malformedDevRelatedConfigs;
            continue;
        }
        outcome.devRelatedConfigs.push_back(
            {member(entry, "type").asString(), member(entry, "value").asString()});
    }
}

void readLocation(const JsonObject& userInfo, UserLocationInfo& location) {
    const struct {
        const char* key;
        std::string* field;
    } fields[] = {
        {"country", &location.country}, {"province", &location.province},
        {"city", &location.city},       {"isp", &location.isp},
        {"self_ip", &location.self_ip}, {"area_id", &location.area_id},
    };
    // A key the answer lacks leaves its field as it was, so a partial "user_info" updates only
    // what it names.
    for (const auto& f : fields)
        if (has(userInfo, f.key))
            *f.field = member(userInfo, f.key).asString();
}

// The signature key must match exactly, while "token" is found anywhere and in either case:
// "accessToken" and "TOKEN_ID" both match, "expire_ts" does not.
bool isSecretKey(const std::string& key) {
    return key == "join_signal_sign" || toLower(key).find("token") != std::string::npos;
}

// Parsed values nest at most as deep as the readers allow, so plain recursion is bounded.
JsonValue withoutSecrets(const JsonValue& value) {
    // Arrays are rebuilt element by element because an object inside one may carry a secret key.
    if (value.is(kJsonArray)) {
        JsonArray array;
        for (const JsonValue& element : value.asArray())
            array.push_back(withoutSecrets(element));
        return JsonValue(std::move(array));
    }
    if (!value.is(kJsonObject))
        return value;
    JsonObject object;
    // A secret member is dropped whole, key and value, with anything nested below it.
    for (const auto& entry : value.asObject())
        if (!isSecretKey(entry.first))
            object.emplace(entry.first, withoutSecrets(entry.second));
    return JsonValue(std::move(object));
}

} // namespace

// Writes each field as soon as it is read, so a -1 for the company id comes after the new serial
// id and type are already stored. The company type is touched only once both ids are there.
int parseSerialInfo(const JsonObject& answer, ChannelSessionInfo& session) {
    if (!has(answer, "serial_id"))
        return -1;
    session.serialId = member(answer, "serial_id").asString();
    if (session.serialId.empty())
        return -1;
    if (has(answer, "serial_type"))
        session.serialType = member(answer, "serial_type").asInt();
    if (has(answer, "company_id"))
        session.companyId = member(answer, "company_id").asString();
    if (session.companyId.empty())
        return -1;
    if (has(answer, "company_type"))
        session.companyType = member(answer, "company_type").asInt();
    return 0;
}

RoomCheckResult readCheckRoomAnswer(const JsonValue& answer, ChannelSessionInfo& session,
                                    const SerialInfoReader& readSerialInfo) {
    RoomCheckResult outcome;
    const JsonObject object = answer.asObject();
    // Only presence is checked here, and before the result is read: a refusal needs all four keys
    // as well, so {"result": 7} alone gives -1, not 7.
    for (const char* key : {"result", "course_addr", "join_signal_sign", "user_info"}) {
        if (!has(object, key)) {
            outcome.result = -1;
            return outcome;
        }
    }
    outcome.result = resultCode(member(object, "result"));
    if (outcome.result != 0)
        return outcome;
    // Calling an empty std::function would throw, so a missing reader counts as a malformed
    // answer.
    outcome.result = readSerialInfo ? readSerialInfo(object) : -1;
    if (outcome.result != 0)
        return outcome;
    const JsonArray lines = member(object, "course_addr").asArray();
    // An empty list, or a value that reads as one, fails before the session's lines are cleared;
    // linesReplaced stays false and the earlier lines remain.
    if (lines.empty()) {
        outcome.result = -1;
        return outcome;
    }
    // Read ahead of the lines, so the device configurations reach the caller even when no line
    // turns out usable.
    readDeviceConfigs(object, outcome);

    // Set before the lines are judged: the old list is gone from here on, and an index into it
    // would no longer fit.
    outcome.linesReplaced = true;
    session.signalLines.clear();
    for (const JsonValue& entry : lines) {
        if (entry.isNull())
            continue;
        SignalLineInfo line;
        if (readSignalLine(entry.asObject(), line))
            session.signalLines.push_back(std::move(line));
    }
    if (session.signalLines.empty()) {
        outcome.result = -1;
        return outcome;
    }

    session.joinSignalSign = member(object, "join_signal_sign").asString();
    // Cleared first, so an answer without "doc_addr" does not keep the address of an earlier one.
    session.docAddr.clear();
    if (has(object, "doc_addr"))
        member(object, "doc_addr").toJson(session.docAddr);
    readLocation(member(object, "user_info").asObject(), session.location);
    if (has(object, "expire_ts")) {
        session.tokenSecondsLeft = member(object, "expire_ts").asInt();
        outcome.restartTokenCountdown = true;
    }
    return outcome;
}

RenewTokenResult readRenewTokenAnswer(const JsonValue& answer, ChannelSessionInfo& session) {
    RenewTokenResult outcome;
    const JsonObject object = answer.asObject();
    outcome.result = resultCode(member(object, "result"));
    if (outcome.result != 0)
        return outcome;
    // The key has no underscore between "expire" and "ts", unlike the one in the getconfig answer.
    // Without it the renewal still succeeds, and the seconds left stay as they were.
    if (has(object, "expirets")) {
        session.tokenSecondsLeft = member(object, "expirets").asInt();
        outcome.restartTokenCountdown = true;
    }
    return outcome;
}

std::string signalLineText(const SignalLineInfo& line) {
    return "signal_tcp: " + line.signal_tcp_addr + ":" + std::to_string(line.signal_tcp_port_msg) +
           "|" + std::to_string(line.signal_tcp_port_wss) + ", signal_udp: " +
           line.signal_udp_addr + ":" + std::to_string(line.signal_udp_port_msg) +
           ", api_addr: " + line.api_addr;
}

// Filters a copy; the caller's answer keeps its secret members for further reading.
std::string answerTextForLog(const JsonValue& answer) {
    return jsonText(withoutSecrets(answer));
}

} // namespace orvo
