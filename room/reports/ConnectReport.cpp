/*
 * Builds the connect report as one line of key=value pairs in a fixed order, encoding each
 * variable value on its way in so that it cannot break the pairs apart.
 */
#include "room/reports/ConnectReport.h"

#include "room/EngineSingleton.h"
#include "room/reports/EventReportRecord.h"
#include "room/reports/ReportValueEncoding.h"

namespace orvo {
namespace {

const char* usableText(const ReportedDevice& device) {
    // A device without a recorded reason counts as usable here: none and 0 both give "true", 3
    // gives "false". The device record treats the missing reason the other way.
    return device.lastReason.value_or(0) != 0 ? "false" : "true";
}

void appendPair(std::string& text, const char* key, const std::string& value) {
    text += key;
    text += '=';
    text += encodeReportValue(value);
    text += '&';
}

} // namespace

std::string connectReportText(const ConnectReportInputs& inputs) {
    std::string text;
    appendPair(text, "serial", inputs.serialId);
    appendPair(text, "companyid", inputs.companyId);
    appendPair(text, "peerid", inputs.userId);
    appendPair(text, "peername", inputs.userId);
    appendPair(text, "peerrole", std::to_string(inputs.clientRole));
    appendPair(text, "ip", inputs.selfIp);
    appendPair(text, "city", inputs.city);
    appendPair(text, "devicemodel", inputs.deviceModel);
    appendPair(text, "cpuarchitecture", inputs.cpuArchitecture);
    appendPair(text, "sdkversion", inputs.sdkVersion);
    appendPair(text, "sdkdate", kSdkDate);
    appendPair(text, "osversion", inputs.osVersion);
    appendPair(text, "connecttime", std::to_string(inputs.connectTimeMs));
    appendPair(text, "routename", inputs.userId);
    appendPair(text, "videoinput", inputs.camera.name);
    appendPair(text, "audioinput", inputs.microphone.name);
    appendPair(text, "audiooutput", inputs.speaker.name);
    appendPair(text, "videousable", usableText(inputs.camera));
    appendPair(text, "audiousable", usableText(inputs.microphone));
    // Written by hand because appendPair() ends each pair with '&'; the last pair must not have
    // one, so new pairs belong above this line.
    text += "redirectcount=0";
    return text;
}

} // namespace orvo
