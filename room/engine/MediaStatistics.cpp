/*
 * Turns each statistics callback into a closure that owns its data and runs later against the
 * channel the id names. A report first returns on a null record, then copies the record to the
 * stack, terminates the copy's text fields where it handles them, and captures the copy with its
 * texts. All reports leave through toChannel, so the posting rule lives in one place.
 */
#include "room/engine/MediaStatistics.h"

#include "common/TextOrEmpty.h"
#include "room/IEngineMediaChannel.h"
#include "room/OrvoChannelImpl.h"
#include "room/engine/PostToChannel.h"

#include <utility>

namespace orvo {

namespace {

// Size is deduced from the array itself, so a plain pointer does not compile here. A text that
// fills its field loses its last character: in a field of 4, "abcd" becomes "abc", while "ab"
// stays as it was.
template <size_t Size>
void terminate(char (&text)[Size]) {
    text[Size - 1] = '\0';
}

} // namespace

template <class Deliver>
void MediaStatistics::toChannel(const char* channelId, Deliver deliver) {
    // The id is turned into owned text here because the caller's pointer need not outlive the
    // callback.
    postToChannel(core_, textOrEmpty(channelId),
                  [deliver = std::move(deliver)](OrvoChannelImpl& channel) { deliver(channel); });
}

void MediaStatistics::onLocalVideoStats(const char* channelId, const char* mediaTypeName,
                                        const char* connectionId, const LocalVideoStats* stats,
                                        int interval, int value, const char* sourceText) {
    if (!stats)
        return;
    LocalVideoStats copy = *stats;
    // Written to the copy, since the media engine's record is const, and before the capture below,
    // which takes the bytes as they stand.
    terminate(copy.sourceText);
    toChannel(channelId, [copy, interval, value, source = textOrEmpty(sourceText),
                          kind = textOrEmpty(mediaTypeName), connection = textOrEmpty(connectionId)](
                             IEngineMediaChannel& channel) {
        // The pointers come from strings the closure owns, so they hold only while this call runs.
        channel.onLocalVideoStats(source.c_str(), kind.c_str(), connection.c_str(), copy,
                                  interval, value);
    });
}

void MediaStatistics::onRemoteVideoStats(const char* channelId, const char* uid,
                                         const char* mediaTypeName, const char* streamText,
                                         const RemoteVideoStats* stats, int interval) {
    if (!stats)
        return;
    RemoteVideoStats copy = *stats;
    terminate(copy.peerText);
    terminate(copy.streamText);
    toChannel(channelId, [copy, interval, user = textOrEmpty(uid), kind = textOrEmpty(mediaTypeName),
                          stream = textOrEmpty(streamText)](IEngineMediaChannel& channel) {
        channel.onRemoteVideoStats(user.c_str(), kind.c_str(), stream.c_str(), copy, interval);
    });
}

void MediaStatistics::onLocalAudioStats(const char* channelId, const LocalAudioStats* stats,
                                        int value) {
    if (!stats)
        return;
    const LocalAudioStats copy = *stats;
    toChannel(channelId, [copy, value](IEngineMediaChannel& channel) {
        channel.onLocalAudioStats(copy, value);
    });
}

void MediaStatistics::onRemoteAudioStats(const char* channelId, const RemoteAudioStats* stats) {
    if (!stats)
        return;
    RemoteAudioStats copy = *stats;
    terminate(copy.peerText);
    toChannel(channelId, [copy](IEngineMediaChannel& channel) { channel.onRemoteAudioStats(copy); });
}

void MediaStatistics::onRtcStats(const char* channelId) {
    toChannel(channelId, [](IEngineMediaChannel& channel) { channel.onRtcStats(); });
}

} // namespace orvo
