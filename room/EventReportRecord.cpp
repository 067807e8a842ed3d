/*
 * Builds the JSON texts of the event reports. The builders for the channel's own events share
 * writeRecord, which writes the common members in a fixed order and then lets a callback add what
 * is particular to the event before the object closes. applicationEventRecord goes another way: it
 * parses a text from the application, lays the context's members over it and writes it out again.
 * Nothing is kept between calls.
 */
#include "room/EventReportRecord.h"

#include "common/JsonReader.h"
#include "common/JsonValue.h"
#include "common/StringUtils.h"
#include "platform/os/SystemInfo.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>

namespace orvo {
namespace {

using RecordWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Decimal extras are kept to 15 characters, as the services store them.
constexpr size_t kMaxDecimalExtra = 15;

// The length is passed along, so a value with a zero byte inside is written whole instead of
// ending there.
void writeMember(RecordWriter& writer, const char* key, const std::string& value) {
    writer.Key(key);
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

// An empty value leaves the key out of the record, where writeMember would write it with "".
void writeOptionalMember(RecordWriter& writer, const char* key, const std::string& value) {
    if (!value.empty())
        writeMember(writer, key, value);
}

// The sign counts as a character and the cut drops the last digits: -1234567890123456 becomes
// "-12345678901234". A 32-bit code has at most 11 characters and is never cut.
std::string decimalExtra(int64_t value) {
    return std::to_string(value).substr(0, kMaxDecimalExtra);
}

// Needs the record's object open and closes only its own, so it belongs inside a writeExtras
// callback.
void writeErrorData(RecordWriter& writer, const std::string& errflag,
                    const std::string& message) {
    writer.Key("data");
    writer.StartObject();
    writeMember(writer, "errflag", errflag);
    writeMember(writer, "message", message);
    writer.EndObject();
}

std::string writeRecord(const EventReportContext& context, const EventReportFields& fields,
                        const std::function<void(RecordWriter&)>& writeExtras = nullptr) {
    rapidjson::StringBuffer buffer;
    RecordWriter writer(buffer);
    writer.StartObject();
    writeMember(writer, "event", fields.event);
    writeMember(writer, "app_id", context.appId);
    writeMember(writer, "action_id", context.actionId);
    writeOptionalMember(writer, "stream_id", fields.streamId);
    writeOptionalMember(writer, "description", fields.description);
    writeOptionalMember(writer, "target_user_id", fields.targetUserId);
    // A text, not a JSON boolean, whereas company_mode and roomtype below are numbers.
    writeMember(writer, "state", fields.state ? "true" : "false");
    writeMember(writer, "user_id", context.userId);
    writeMember(writer, "nickname", context.userId);
    writeMember(writer, "platform", "c++");
    writeMember(writer, "company_id", context.companyId);
    writer.Key("company_mode");
    writer.Int(context.companyType);
    writer.Key("roomtype");
    writer.Int(context.serialType);
    writeMember(writer, "serial", context.serialId);
    writeMember(writer, "client_ip", context.clientIp);
    writeMember(writer, "line", context.line);
    writeMember(writer, "os_version", context.osVersion);
    writeMember(writer, "cpu", context.cpuArchitecture);
    writeMember(writer, "sdk_version", context.sdkVersion);
    writeMember(writer, "sdk_date", kSdkDate);
    // An empty std::function throws when called, and the default is empty. A callback has to write
    // whole pairs of key and value, because the object is still open.
    if (writeExtras)
        writeExtras(writer);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace

std::string mediaEventRecord(const EventReportContext& context, const EventReportFields& fields) {
    return writeRecord(context, fields);
}

// Code 7 with the message "x" ends the record with "data":{"errflag":"7","message":"x"}.
std::string joinFailureRecord(const EventReportContext& context, const EventReportFields& fields,
                              int code, const std::string& message) {
    return writeRecord(context, fields, [&](RecordWriter& writer) {
        writeErrorData(writer, decimalExtra(code), message);
    });
}

std::string channelModeMismatchRecord(const EventReportContext& context,
                                      const EventReportFields& fields,
                                      const std::string& message) {
    return writeRecord(context, fields, [&](RecordWriter& writer) {
        writeErrorData(writer, "CHANNEL_MODE_MISMATCH", message);
    });
}

// The code has 64 bits here, so the cut can take effect: 1234567890123456 is written as
// "123456789012345".
std::string ackFailureRecord(const EventReportContext& context, const EventReportFields& fields,
                             int64_t code, const std::string& message) {
    return writeRecord(context, fields, [&](RecordWriter& writer) {
        writeErrorData(writer, decimalExtra(code), message);
    });
}

// "data" is a plain text here, not the object that writeErrorData makes.
std::string cameraOpenRecord(const EventReportContext& context, const EventReportFields& fields,
                             int32_t errorCode, const std::string& deviceName) {
    return writeRecord(context, fields, [&](RecordWriter& writer) {
        writeMember(writer, "data", decimalExtra(errorCode));
        writeMember(writer, "extra_data", deviceName);
    });
}

// The code goes under "errno", where a camera's goes under "data".
std::string micOpenRecord(const EventReportContext& context, const EventReportFields& fields,
                          int32_t errorCode, const std::string& deviceName) {
    return writeRecord(context, fields, [&](RecordWriter& writer) {
        writeMember(writer, "errno", decimalExtra(errorCode));
        writeMember(writer, "extra_data", deviceName);
    });
}

std::string signalReconnectRecord(const EventReportContext& context,
                                  const EventReportFields& fields) {
    return writeRecord(context, fields, [&](RecordWriter& writer) {
        writeMember(writer, "extra_data", context.line);
        writer.Key("code");
        writer.Int(-1);
    });
}

// Codes outside 1 to 5, zero included, give null, which must be tested before a std::string is
// made of it.
const char* cameraErrorEventName(int32_t errorCode) {
    switch (errorCode) {
    case 1:
        return "device_camera_open_failed";
    case 2:
        return "device_camera_no_permission";
    case 3:
        return "device_camera_busy";
    case 4:
        return "device_camera_capture_failed";
    case 5:
        return "device_camera_encode_failed";
    default:
        return nullptr;
    }
}

// Knows one code more than the camera's table, 6; the rest give null likewise.
const char* micErrorEventName(int32_t errorCode) {
    switch (errorCode) {
    case 1:
        return "device_mic_open_failed";
    case 2:
        return "device_mic_no_permission";
    case 3:
        return "device_mic_busy";
    case 4:
        return "device_mic_record_failed";
    case 5:
        return "device_mic_encode_failed";
    case 6:
        return "device_mic_muted";
    default:
        return nullptr;
    }
}

// %lld needs a long long, which int64_t is not on every platform. 1500 gives "duration:1500".
std::string joinDurationDescription(int64_t joinMs) {
    return formatString("duration:%lld", static_cast<long long>(joinMs));
}

// On unreadable JSON the result is false and text keeps what it held. Members of the same name are
// replaced, so the application's text cannot name another user or room; its other members stay. An
// app_id or a line it sent is not touched.
bool applicationEventRecord(const std::string& json, const EventReportContext& context,
                            std::string& text) {
    JsonValue parsed;
    if (!parseJson(json, parsed))
        return false;
    JsonObject record = parsed.asObject();
    record["action_id"] = context.actionId;
    record["user_id"] = context.userId;
    record["company_id"] = context.companyId;
    record["company_mode"] = context.companyType;
    record["roomtype"] = context.serialType;
    record["serial"] = context.serialId;
    record["client_ip"] = context.clientIp;
    record["os_version"] = context.osVersion;
    record["cpu"] = context.cpuArchitecture;
    record["sdk_version"] = context.sdkVersion;
    record["sdk_date"] = kSdkDate;
    // The operating system the client runs on, from the one place that knows it.
    record["platform"] = os::osName();
    JsonValue(std::move(record)).toJson(text);
    return true;
}

} // namespace orvo
