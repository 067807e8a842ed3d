/*
 * Turns periodic media reports into one statistics record. Each add method updates an exact 64-bit
 * byte sum and copies it, limited, into the narrower field of stats_; record() then combines audio
 * and video from those sums. reset() must separate two joins, as nothing else clears the sums.
 */
#include "room/RtcStatsAccumulator.h"

#include <algorithm>
#include <limits>

namespace orvo {

namespace {

// Applied before any arithmetic, since a negative int32_t cast directly would become a huge
// unsigned number.
uint64_t nonNegative(int32_t value) {
    return value > 0 ? static_cast<uint64_t>(value) : 0;
}

uint32_t saturated32(uint64_t value) {
    return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

uint16_t saturated16(uint64_t value) {
    return static_cast<uint16_t>(std::min<uint64_t>(value, std::numeric_limits<uint16_t>::max()));
}

// Sums that cannot overflow 64 bits from 32-bit inputs added a few billion times.
uint64_t addSaturating(uint64_t total, uint64_t more) {
    // Compares with the remaining room first, because total + more could already have wrapped.
    return total > std::numeric_limits<uint64_t>::max() - more
               ? std::numeric_limits<uint64_t>::max()
               : total + more;
}

// Divides before multiplying, so a remainder is lost per second: 1007 bits per second over 2
// seconds count as 125 * 2 = 250 bytes.
uint64_t videoBytes(int32_t bitrate, int interval) {
    return nonNegative(bitrate) / 8 * nonNegative(interval);
}

// Units of 1024 bits, rounded down: 2000000 gives 1953.
uint64_t kbits(int32_t bitrate) {
    return nonNegative(bitrate) >> 10;
}

} // namespace

void RtcStatsAccumulator::reset() {
    *this = RtcStatsAccumulator();
}

void RtcStatsAccumulator::addLocalVideo(const LocalVideoStats& stats, int interval, int value) {
    txVideoBytes_ = addSaturating(txVideoBytes_, videoBytes(stats.bitrate, interval));
    stats_.txVideoTotal = saturated32(txVideoBytes_);
    const uint64_t rate = kbits(stats.bitrate);
    // The first rate is taken as it is, later ones are averaged with the previous result: 1000,
    // then 500, gives 750. A stored 0 counts as no rate yet.
    stats_.txVideoKBitRate = saturated16(
        stats_.txVideoKBitRate == 0 ? rate : (stats_.txVideoKBitRate + rate) / 2);
    stats_.localVideoValue = static_cast<uint16_t>(value);
}

void RtcStatsAccumulator::addRemoteVideo(const RemoteVideoStats& stats, int interval) {
    rxVideoBytes_ = addSaturating(rxVideoBytes_, videoBytes(stats.bitrate, interval));
    stats_.rxVideoTotal = saturated32(rxVideoBytes_);
    const uint64_t rate = kbits(stats.bitrate);
    const uint64_t extra = nonNegative(stats.extra);
    // The rate alone decides for both fields, so remoteVideoValue also starts afresh when the
    // stored rate is 0.
    if (stats_.rxVideoKBitRate == 0) {
        stats_.rxVideoKBitRate = saturated16(rate);
        stats_.remoteVideoValue = saturated16(extra);
    } else {
        stats_.rxVideoKBitRate = saturated16((stats_.rxVideoKBitRate + rate) / 2);
        stats_.remoteVideoValue = saturated16((stats_.remoteVideoValue + extra) / 2);
    }
}

// Two non-negative 32-bit factors, doubled, stay below 2^63, so the product cannot overflow.
// Unlike video, the audio rate is replaced, not averaged.
void RtcStatsAccumulator::addLocalAudio(const LocalAudioStats& stats, int value) {
    txAudioBytes_ =
        addSaturating(txAudioBytes_, nonNegative(stats.first) * nonNegative(stats.second) * 2);
    stats_.txAudioTotal = saturated32(txAudioBytes_);
    stats_.txAudioKBitRate = saturated16(kbits(stats.bitrate));
    stats_.localAudioValue = static_cast<uint16_t>(value);
}

void RtcStatsAccumulator::addRemoteAudio(const RemoteAudioStats& stats) {
    rxAudioBytes_ =
        addSaturating(rxAudioBytes_, nonNegative(stats.first) * nonNegative(stats.second) * 2);
    stats_.rxAudioTotal = saturated32(rxAudioBytes_);
    stats_.rxAudioKBitRate = saturated16(kbits(stats.bitrate));
}

// Works on a copy, so asking for a record does not disturb the running values.
RtcStats RtcStatsAccumulator::record(uint32_t durationSeconds, double cpuUsage,
                                     uint32_t userCount) const {
    RtcStats record = stats_;
    record.duration = durationSeconds;
    // Adds the 64-bit sums, not the 32-bit fields, which may already be capped.
    record.txTotal = saturated32(addSaturating(txAudioBytes_, txVideoBytes_));
    record.rxTotal = saturated32(addSaturating(rxAudioBytes_, rxVideoBytes_));
    // Widened before adding: 40000 + 40000 is 80000 and is stored as 65535.
    record.txKBitRate = saturated16(uint64_t{record.txVideoKBitRate} + record.txAudioKBitRate);
    record.rxKBitRate = saturated16(uint64_t{record.rxVideoKBitRate} + record.rxAudioKBitRate);
    record.cpuUsage = cpuUsage;
    record.userCount = userCount;
    return record;
}

} // namespace orvo
