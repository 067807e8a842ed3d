/*
 * Builds the JSON text of event reports in two ways. The fixed-order records all pass through
 * writeRecord, which writes the common members, lets a callback append the members of one kind,
 * and then closes the object. An application's own event takes the other path: its JSON is parsed,
 * channel values are laid over it, and the result is serialized again. The functions share no
 * mutable state, so a record depends on its arguments, the build constant for the SDK date and,
 * for application events, the operating system name.
 */
#include "room/reports/EventReportRecord.h"

#include "common/JsonReader.h"
#include "common/JsonValue.h"
#include "common/OrderedJsonWriter.h"
#include "common/StringUtils.h"
#include "platform/os/SystemInfo.h"
#include "room/EngineSingleton.h"

#include <functional>

namespace orvo {
namespace {

// Decimal extras are kept to 15 characters, as the services store them.
constexpr size_t kMaxDecimalExtra = 15;

// A minus sign counts towards the 15 characters. The 16-digit value 1234567890123456 becomes
// "123456789012345", losing its last digit, while a 32-bit code needs at most 11 characters and is
// never cut.
std::string decimalExtra(int64_t value) {
    return std::to_string(value).substr(0, kMaxDecimalExtra);
}

// Must run while the record's outer object is still open, because it adds a nested "data" object
// as one more member. Numeric codes arrive here already turned into text, so "errflag" is a JSON
// string for codes and words alike.
void writeErrorData(OrderedJsonWriter& writer, const std::string& errflag,
                    const std::string& message) {
    writer.startObject("data");
    writer.textMember("errflag", errflag);
    writer.textMember("message", message);
    writer.endObject();
}

// The callback runs before this function returns, which is why callers can pass lambdas that
// capture their own parameters by reference.
std::string writeRecord(const EventReportContext& context, const EventReportFields& fields,
                        const std::function<void(OrderedJsonWriter&)>& writeExtras = nullptr) {
    OrderedJsonWriter writer;
    writer.startObject();
    writer.textMember("event", fields.event);
    writer.textMember("app_id", context.appId);
    writer.textMember("action_id", context.actionId);
    // Stream id, description and target user id are left out when empty; the other common members
    // are written even when their value is empty.
    if (!fields.streamId.empty())
        writer.textMember("stream_id", fields.streamId);
    if (!fields.description.empty())
        writer.textMember("description", fields.description);
    if (!fields.targetUserId.empty())
        writer.textMember("target_user_id", fields.targetUserId);
    // Written as a JSON string, not a JSON boolean.
    writer.textMember("state", fields.state ? "true" : "false");
    writer.textMember("user_id", context.userId);
    // The context has no separate nickname, so the user id is sent under both names.
    writer.textMember("nickname", context.userId);
    // A fixed text here, whereas applicationEventRecord puts the operating system name under the
    // same key.
    writer.textMember("platform", "c++");
    writer.textMember("company_id", context.companyId);
    writer.integerMember("company_mode", context.companyType);
    writer.integerMember("roomtype", context.serialType);
    writer.textMember("serial", context.serialId);
    writer.textMember("client_ip", context.clientIp);
    writer.textMember("line", context.line);
    writer.textMember("os_version", context.osVersion);
    writer.textMember("cpu", context.cpuArchitecture);
    writer.textMember("sdk_version", context.sdkVersion);
    writer.textMember("sdk_date", kSdkDate);
    // Calling an empty std::function throws, so records without extras must skip this. Extras have
    // to be written before endObject to land inside the record, after the common members.
    if (writeExtras)
        writeExtras(writer);
    writer.endObject();
    return writer.text();
}

} // namespace

std::string mediaEventRecord(const EventReportContext& context, const EventReportFields& fields) {
    return writeRecord(context, fields);
}

std::string joinFailureRecord(const EventReportContext& context, const EventReportFields& fields,
                              int code, const std::string& message) {
    return writeRecord(context, fields, [&](OrderedJsonWriter& writer) {
        writeErrorData(writer, decimalExtra(code), message);
    });
}

std::string channelModeMismatchRecord(const EventReportContext& context,
                                      const EventReportFields& fields,
                                      const std::string& message) {
    return writeRecord(context, fields, [&](OrderedJsonWriter& writer) {
        // The reason is a fixed word where the other failure records put a decimal code.
        writeErrorData(writer, "CHANNEL_MODE_MISMATCH", message);
    });
}

std::string ackFailureRecord(const EventReportContext& context, const EventReportFields& fields,
                             int64_t code, const std::string& message) {
    return writeRecord(context, fields, [&](OrderedJsonWriter& writer) {
        // Takes a 64-bit code, so this is the record where the 15-character cut can take effect.
        writeErrorData(writer, decimalExtra(code), message);
    });
}

std::string cameraOpenRecord(const EventReportContext& context, const EventReportFields& fields,
                             int32_t errorCode, const std::string& deviceName) {
    return writeRecord(context, fields, [&](OrderedJsonWriter& writer) {
        // "data" is plain text in this record, not the nested object that the failure records
        // write under the same key.
        writer.textMember("data", decimalExtra(errorCode));
        writer.textMember("extra_data", deviceName);
    });
}

std::string micOpenRecord(const EventReportContext& context, const EventReportFields& fields,
                          int32_t errorCode, const std::string& deviceName) {
    return writeRecord(context, fields, [&](OrderedJsonWriter& writer) {
        // The microphone's code goes under "errno", while the camera record uses "data" for it.
        writer.textMember("errno", decimalExtra(errorCode));
        writer.textMember("extra_data", deviceName);
    });
}

std::string signalReconnectRecord(const EventReportContext& context,
                                  const EventReportFields& fields) {
    return writeRecord(context, fields, [&](OrderedJsonWriter& writer) {
        // Repeats the address that the common part has already written under "line".
        writer.textMember("extra_data", context.line);
        writer.integerMember("code", -1);
    });
}

// The result points to a string literal, so it stays valid and must not be freed. Check for null
// before building a std::string from it.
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

// Codes 1 to 3 and 5 parallel the camera's; 4 is named for recording instead of capture, and 6
// exists here alone.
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

std::string joinDurationDescription(int64_t joinMs) {
    // The cast makes the argument match %lld on platforms where int64_t is long. 1234 gives
    // "duration:1234".
    return formatString("duration:%lld", static_cast<long long>(joinMs));
}

bool applicationEventRecord(const std::string& json, const EventReportContext& context,
                            std::string& text) {
    JsonValue parsed;
    if (!parseJson(json, parsed))
        return false;
    // Works on an object of its own, so members the application added stay unless a channel member
    // below has the same key. With {"user_id":"x","level":3}, "level" survives and "user_id" is
    // replaced.
    JsonObject record = parsed.asObject();
    // "event", "app_id", "line" and "nickname" are not set here, so they appear only if the
    // application supplied them.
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
    // The record is moved from here and must not be used afterwards.
    JsonValue(std::move(record)).toJson(text);
    return true;
}

} // namespace orvo
