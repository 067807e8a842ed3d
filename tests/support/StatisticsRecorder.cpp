/*
 * Stores a copy of each statistics callback's data, together with its channel and calling thread,
 * in one list per kind. The engine and channel forms of a callback share a list, with a null
 * channel marking the engine form. The callbacks go through keep(), which locks statsMutex_, so
 * readers can copy the lists while callbacks still arrive.
 */
#include "tests/support/StatisticsRecorder.h"

namespace orvo {

namespace {

// One call becomes one text: "42", 1 and 2 give "42 1 2". A null peer text shows as "(null)",
// since building a string from a null pointer is undefined.
std::string qualityText(const char* peerText, int quality1, int quality2) {
    return std::string(peerText ? peerText : "(null)") + " " + std::to_string(quality1) + " " +
           std::to_string(quality2);
}

} // namespace

// Joins the values with single spaces in a fixed order. In the audio and video bit rates the
// received value comes before the sent one, unlike in the totals.
std::string rtcStatsFields(const RtcStats& s) {
    return std::to_string(s.duration) + " " + std::to_string(s.txTotal) + " " +
           std::to_string(s.rxTotal) + " " + std::to_string(s.txAudioTotal) + " " +
           std::to_string(s.txVideoTotal) + " " + std::to_string(s.rxAudioTotal) + " " +
           std::to_string(s.rxVideoTotal) + " " + std::to_string(s.txKBitRate) + " " +
           std::to_string(s.rxKBitRate) + " " + std::to_string(s.rxAudioKBitRate) + " " +
           std::to_string(s.txAudioKBitRate) + " " + std::to_string(s.rxVideoKBitRate) + " " +
           std::to_string(s.txVideoKBitRate) + " " + std::to_string(s.localAudioValue) + " " +
           std::to_string(s.localVideoValue) + " " + std::to_string(s.remoteVideoValue) + " " +
           std::to_string(s.cpuUsage) + " " + std::to_string(s.userCount);
}

// Leaving is also an event of the base recorder, so the call is passed on. The statistics are kept
// first, so they are already there once the base has handled the leave.
void StatisticsRecorder::onLeaveChannel(const RtcStats* stats) {
    keep(leaves_, nullptr, stats);
    RoomEventRecorder::onLeaveChannel(stats);
}

// A null record is kept as a default one, so the call still counts in the list.
void StatisticsRecorder::onRtcStats(const RtcStats* stats) {
    keep(rtcStats_, nullptr, stats);
}

void StatisticsRecorder::onLocalVideoStats(const LocalVideoStats* stats) {
    keep(localVideo_, nullptr, stats);
}

void StatisticsRecorder::onRemoteVideoStats(const RemoteVideoStats* stats) {
    keep(remoteVideo_, nullptr, stats);
}

void StatisticsRecorder::onLocalAudioStats(const LocalAudioStats* stats) {
    keep(localAudio_, nullptr, stats);
}

void StatisticsRecorder::onRemoteAudioStats(const RemoteAudioStats* stats) {
    keep(remoteAudio_, nullptr, stats);
}

void StatisticsRecorder::onNetworkQuality(const char* peerText, int quality1, int quality2) {
    const std::string text = qualityText(peerText, quality1, quality2);
    // keep() copies the text, so handing it the address of a local is enough.
    keep(networkQuality_, nullptr, &text);
}

// The channel form passes on to the base's channel form, so the base sees the same call that was
// made here.
void StatisticsRecorder::onLeaveChannel(IOrvoChannel* channel, const RtcStats* stats) {
    keep(leaves_, channel, stats);
    RoomEventRecorder::onLeaveChannel(channel, stats);
}

void StatisticsRecorder::onRtcStats(IOrvoChannel* channel, const RtcStats* stats) {
    keep(rtcStats_, channel, stats);
}

void StatisticsRecorder::onRemoteVideoStats(IOrvoChannel* channel, const RemoteVideoStats* stats) {
    keep(remoteVideo_, channel, stats);
}

void StatisticsRecorder::onRemoteAudioStats(IOrvoChannel* channel, const RemoteAudioStats* stats) {
    keep(remoteAudio_, channel, stats);
}

void StatisticsRecorder::onNetworkQuality(IOrvoChannel* channel, const char* peerText,
                                          int quality1, int quality2) {
    const std::string text = qualityText(peerText, quality1, quality2);
    // Goes into the same list as the engine form; only the channel pointer tells the entries
    // apart.
    keep(networkQuality_, channel, &text);
}

} // namespace orvo
