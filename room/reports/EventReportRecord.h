#pragma once

#include <cstdint>
#include <string>

namespace orvo {

// The JSON records of a channel's event reports. Every record starts with the same twenty
// members in a fixed order (written with RapidJSON's Writer, so insertion order and full string
// escaping hold); some kinds append members of their own. Pure functions, thread-safe; the
// channel fills the context at the moment it reports and posts the text (ChannelReporter).

// The channel values every record carries, read when the report is made.
struct EventReportContext {
    std::string appId;
    std::string actionId;  // "actionID" of the last join acknowledgement that had one
    std::string userId;
    std::string companyId;     // getconfig "company_id"
    int32_t companyType = 0;   // getconfig "company_type"
    int32_t serialType = 0;    // getconfig "serial_type"
    std::string serialId;      // getconfig "serial_id"
    std::string clientIp;      // getconfig "user_info"."self_ip"
    std::string line;          // api address of the signalling line in use
    std::string osVersion;
    std::string cpuArchitecture;
    std::string sdkVersion;
};

// What the caller says about this event. Empty description, stream id and target user id
// leave their members out; the event name is always written.
struct EventReportFields {
    std::string event;
    std::string description;
    std::string streamId;
    std::string targetUserId;
    bool state = true;  // written as the text "true" or "false"
};

// The record without extra members (reportMediaEvent).
std::string mediaEventRecord(const EventReportContext& context, const EventReportFields& fields);
// + "data": {"errflag": code, "message": message}; code as decimal text.
std::string joinFailureRecord(const EventReportContext& context, const EventReportFields& fields,
                              int code, const std::string& message);
// + "data": {"errflag": "CHANNEL_MODE_MISMATCH", "message": message}.
std::string channelModeMismatchRecord(const EventReportContext& context,
                                      const EventReportFields& fields, const std::string& message);
// + "data": {"errflag": code, "message": message}; code as decimal text.
std::string ackFailureRecord(const EventReportContext& context, const EventReportFields& fields,
                             int64_t code, const std::string& message);
// + "data": error code as decimal text, "extra_data": device name.
std::string cameraOpenRecord(const EventReportContext& context, const EventReportFields& fields,
                             int32_t errorCode, const std::string& deviceName);
// + "errno": error code as decimal text, "extra_data": device name.
std::string micOpenRecord(const EventReportContext& context, const EventReportFields& fields,
                          int32_t errorCode, const std::string& deviceName);
// + "extra_data": the line, "code": -1.
std::string signalReconnectRecord(const EventReportContext& context,
                                  const EventReportFields& fields);

// The failure event names of a camera (codes 1 to 5) and a microphone (1 to 6); null for a code
// without a name, which makes no failure report.
const char* cameraErrorEventName(int32_t errorCode);
const char* micErrorEventName(int32_t errorCode);

// "duration:<ms>", the description of "room_enter_duration".
std::string joinDurationDescription(int64_t joinMs);

// An application's own event: its JSON object (a JSON value that is not an object gives an
// empty one) with the channel's members set over any the application gave, written with the
// JsonValue writer (keys in ascending order). False, text untouched, when json is not JSON.
bool applicationEventRecord(const std::string& json, const EventReportContext& context,
                            std::string& text);

} // namespace orvo
