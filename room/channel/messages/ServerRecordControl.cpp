/*
 * Builds the JSON request for each recording action and passes it as text to RoomMessageSenders,
 * which checks the membership, parses the text again and sends it. The four public calls differ
 * only in action name, state and whether options are attached, so they share one private send.
 */
#include "room/channel/messages/ServerRecordControl.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/channel/messages/MessageArgs.h"
#include "room/channel/messages/RoomMessageSenders.h"

namespace orvo {
namespace {

// These values go out as "recordState". Start and resume both ask for 1, so "actionMethod" is what
// tells them apart.
constexpr int kRecordStopped = 0;
constexpr int kRecordRunning = 1;
constexpr int kRecordPaused = 2;

} // namespace

int ServerRecordControl::send(const char* action, int recordState, bool withOptions,
                              int recordType, int convert, int layout) {
    // Written before any test, so a refused request is visible in the log too.
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] " << action << core_.logIds();
    JsonObject request;
    request["recordState"] = static_cast<int32_t>(recordState);
    request["actionMethod"] = action;
    // Without this flag the three numbers are ignored, which is why stop, pause and resume can
    // pass zeros.
    if (withOptions) {
        request["recordtype"] = static_cast<int32_t>(recordType);
        request["convert"] = static_cast<int32_t>(convert);
        request["layout"] = static_cast<int32_t>(layout);
        request["recordchat"] = true;
    }
    // The temporary text lives until the call returns, which covers the parsing inside.
    return senders_.sendCustomMessage("RecordControl",
                                      jsonText(JsonValue(std::move(request))).c_str());
}

int ServerRecordControl::startServerRecord(int recordType, int convert, int layout) {
    return send("startServerRecord", kRecordRunning, true, recordType, convert, layout);
}
int ServerRecordControl::stopServerRecord() {
    return send("stopServerRecord", kRecordStopped, false, 0, 0, 0);
}
int ServerRecordControl::pauseServerRecord() {
    return send("pauseServerRecord", kRecordPaused, false, 0, 0, 0);
}
int ServerRecordControl::resumeServerRecord() {
    return send("resumeServerRecord", kRecordRunning, false, 0, 0, 0);
}

} // namespace orvo
