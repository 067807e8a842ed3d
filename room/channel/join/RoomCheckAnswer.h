#pragma once

#include "common/JsonValue.h"
#include "room/ChannelSessionInfo.h"

#include <functional>
#include <string>
#include <vector>

namespace orvo {

// Reading the answers of the getconfig and renewToken API calls into ChannelSessionInfo. These
// are pure functions: they change only the session record handed in and say in their result
// what the channel has to do (hand device configurations to its owner, restart the token
// countdown, start again at the first line). Thread-safe for distinct records.

// One "dev_related_cfgs" entry.
struct DeviceRelatedConfig {
    std::string type;
    std::string value;
};

struct RoomCheckResult {
    // 0 usable; -1 malformed (a required key missing, no serial or company id, no usable line);
    // otherwise the server's non-zero "result".
    int result = 0;
    // signalLines was rebuilt from this answer (even when no line proved usable): the next line
    // to try is the first.
    bool linesReplaced = false;
    // "dev_configs" was present: the owner gets devConfigs (its elements as text, none when it
    // is not a list), also when empty.
    bool hasDevConfigs = false;
    std::vector<std::string> devConfigs;
    // The well-formed "dev_related_cfgs" entries in order, and the number of entries without
    // "type" or "value" (each is worth a warning and nothing else).
    std::vector<DeviceRelatedConfig> devRelatedConfigs;
    int malformedDevRelatedConfigs = 0;
    // "expire_ts" was given: restart the countdown from session.tokenSecondsLeft.
    bool restartTokenCountdown = false;
};

struct RenewTokenResult {
    int result = 0;  // "result", 0 when missing
    // Success with "expirets": restart the countdown from session.tokenSecondsLeft.
    bool restartTokenCountdown = false;
};

// Reads "serial_id", "serial_type", "company_id" and "company_type". -1 when the serial id is
// missing or empty, or the company id is empty afterwards (a missing key keeps the earlier one).
int parseSerialInfo(const JsonObject& answer, ChannelSessionInfo& session);

// The channel's serial reader: parseSerialInfo above, or the network-test channel's own.
using SerialInfoReader = std::function<int(const JsonObject& answer)>;

// Reads a getconfig answer (null for a body that is not JSON). Fields are written in the order
// the answer is checked, so an answer that fails late keeps what it wrote before the failure:
// the serial identity, and the emptied line list.
RoomCheckResult readCheckRoomAnswer(const JsonValue& answer, ChannelSessionInfo& session,
                                    const SerialInfoReader& readSerialInfo);

// Reads a renewToken answer; a refused renewal changes nothing.
RenewTokenResult readRenewTokenAnswer(const JsonValue& answer, ChannelSessionInfo& session);

// "signal_tcp: <addr>:<msg>|<wss>, signal_udp: <addr>:<port>, api_addr: <addr>" for the log.
std::string signalLineText(const SignalLineInfo& line);

// The answer as JSON text for the error log, without "join_signal_sign" and without any member
// whose key names a token, at any depth.
std::string answerTextForLog(const JsonValue& answer);

} // namespace orvo
