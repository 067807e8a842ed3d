/*
 * Turns engine callbacks into output and into room state. Most overrides run the base-class
 * handler first and report to RoomProgress second, so a thread woken by that report goes on only
 * after the base handler has returned. The connection state is written here directly instead,
 * because its number is shown with a name.
 */
#include "EngineEventPrinter.h"

using namespace orvo;

EngineEventPrinter::EngineEventPrinter(const EventLine& line, RoomProgress& progress)
    : EngineCallbackLines(line), progress_(progress) {}

void EngineEventPrinter::onChannelConnectionState(int state, int reason) {
    line_.callback("onChannelConnectionState",
                   {{"state", connectionStateText(state)}, {"reason", reason}});
    // The other states leave the progress untouched; this one also fails a room that was already
    // joined.
    if (state == kConnectionStateFailed)
        progress_.connectionFailed();
}

void EngineEventPrinter::onJoinChannelSuccess(const char* channelId, const char* uid,
                                              int elapsedMs) {
    EngineCallbackLines::onJoinChannelSuccess(channelId, uid, elapsedMs);
    progress_.joined();
}

void EngineEventPrinter::onRejoinChannelSuccess(const char* channelId, const char* uid,
                                                int elapsedMs) {
    EngineCallbackLines::onRejoinChannelSuccess(channelId, uid, elapsedMs);
    progress_.joined();
}

void EngineEventPrinter::onUserOnline(const char* uid, const char* properties, int fromJoinList,
                                      const char* fromChannelName) {
    EngineCallbackLines::onUserOnline(uid, properties, fromJoinList, fromChannelName);
    // A null uid is recorded as an empty string, because a std::string must not be built from a
    // null pointer.
    progress_.userOnline(uid ? uid : "");
}

void EngineEventPrinter::onLeaveChannel(const RtcStats* stats) {
    EngineCallbackLines::onLeaveChannel(stats);
    // The leave hands on the record as the last onRtcStats left it, which reads oddly as zeros.
    if (!rtcStatsSeen_)
        line_.note("(the statistics of a leave are those of the last onRtcStats; none came)");
    progress_.left();
}

void EngineEventPrinter::onRtcStats(const RtcStats* stats) {
    EngineCallbackLines::onRtcStats(stats);
    rtcStatsSeen_ = true;
}

void EngineEventPrinter::onError(int code, const char* message) {
    EngineCallbackLines::onError(code, message);
    // RoomProgress decides what the error means: it counts as a failure only before the join.
    progress_.error(code, message ? message : "");
}
