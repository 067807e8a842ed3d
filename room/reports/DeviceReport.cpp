/*
 * Writes the device record as one JSON object, member by member, so the order of the calls is the
 * order in the text. The camera and microphone share one helper.
 */
#include "room/reports/DeviceReport.h"

#include "common/OrderedJsonWriter.h"

namespace orvo {
namespace {

void writeDevice(OrderedJsonWriter& writer, const char* deviceKey, const char* statusKey,
                 const char* codeKey, const ReportedDevice& device) {
    writer.textMember(deviceKey, device.name);
    // An empty optional never equals 0, so a device without a recorded reason gives "false" and
    // code -1. A recorded 0 gives "true" and 0, a recorded 3 gives "false" and 3.
    writer.textMember(statusKey, device.lastReason == 0 ? "true" : "false");
    writer.integerMember(codeKey, device.lastReason.value_or(kNoDeviceStatusCode));
}

} // namespace

std::string deviceRecordText(const DeviceReportInputs& inputs) {
    OrderedJsonWriter writer;
    writer.startObject();
    writer.textMember("app_id", inputs.appId);
    writer.textMember("user_id", inputs.userId);
    writer.textMember("company_id", inputs.companyId);
    writer.textMember("room_id", inputs.serialId);
    writer.integerMember("num_of_process", inputs.processorCount);
    writer.numberMember("cpu_rate", inputs.cpuRate);
    writeDevice(writer, "video_device", "video_status", "video_status_code", inputs.camera);
    writeDevice(writer, "mic_device", "mic_status", "mic_status_code", inputs.microphone);
    writer.textMember("speaker_device", inputs.speaker.name);
    writer.textMember("speaker_status", "true");
    writer.endObject();
    return writer.text();
}

} // namespace orvo
