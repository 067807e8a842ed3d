/*
 * Renders callback arguments as short, single-line text. The overloads for records pick a few
 * members and join them into one braced string, passing character arrays through arrayText, while
 * plain texts and counted bytes go straight to quotedIfNeeded. That helper alone decides on
 * quoting, escaping and cutting, so a change there reaches every text taken from a callback. Null
 * pointers are answered before anything is read through them.
 */
#include "FieldText.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Long texts (SDP, JSON lists) would swamp the table; the log file has them whole.
constexpr size_t kMaxTextBytes = 120;

std::string quotedIfNeeded(std::string_view text) {
    // Decided on the whole text before it is cut, so a blank beyond the cut still brings quotes.
    // Only a space counts: a tab alone is shown as \x09 without quotes.
    const bool quoted = text.empty() || text.find(' ') != std::string_view::npos;
    std::string shown;
    // The limit counts bytes of the source, not of the result, so escapes can make the shown text
    // longer than 120.
    for (const char c : text.substr(0, kMaxTextBytes)) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below; the cast lets UTF-8 bytes through unescaped.
        const auto byte = static_cast<unsigned char>(c);
        // Quotes and backslashes are escaped only inside a quoted text, where a bare quote would
        // look like its end. So a"b stays as it is, while a "b becomes "a \"b".
        if (quoted && (c == '"' || c == '\\')) {
            shown += '\\';
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            shown += hex;
        } else {
            shown += c;
        }
    }
    // A text of 130 bytes shows its first 120 and then ...(130 bytes), placed inside the closing
    // quote if there is one.
    if (text.size() > kMaxTextBytes)
        shown += "...(" + std::to_string(text.size()) + " bytes)";
    return quoted ? '"' + shown + '"' : shown;
}

// Text fields of the records are fixed arrays; one that fills its array has no NUL.
template <size_t N>
std::string arrayText(const char (&text)[N]) {
    // strnlen stops at the first NUL or at N, so a completely filled array is never read past its
    // end.
    return quotedIfNeeded(std::string_view(text, strnlen(text, N)));
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace

std::string fieldText(const char* text) {
    // The null marker carries no quotes, which keeps it apart from an empty text, shown as a pair
    // of quotes.
    return text ? quotedIfNeeded(text) : "null";
}

std::string fieldText(const orvo::RtcStats* stats) {
    if (!stats)
        return "null";
    return "{duration=" + std::to_string(stats->duration) + "s tx=" +
           std::to_string(stats->txTotal) + " rx=" + std::to_string(stats->rxTotal) +
           " users=" + std::to_string(stats->userCount) + " cpu=" + number(stats->cpuUsage) + "}";
}

std::string fieldText(const orvo::LocalVideoStats* stats) {
    if (!stats)
        return "null";
    return "{source=" + arrayText(stats->sourceText) + " type=" +
           std::to_string(stats->mediaType) + " size=" + std::to_string(stats->width) + "x" +
           std::to_string(stats->height) + " fps=" + std::to_string(stats->frameRate) +
           " bitrate=" + std::to_string(stats->bitrate) + "}";
}

std::string fieldText(const orvo::RemoteVideoStats* stats) {
    if (!stats)
        return "null";
    return "{peer=" + arrayText(stats->peerText) + " stream=" + arrayText(stats->streamText) +
           " type=" + std::to_string(stats->mediaType) + " size=" + std::to_string(stats->width) +
           "x" + std::to_string(stats->height) + " fps=" + std::to_string(stats->frameRate) +
           " bitrate=" + std::to_string(stats->bitrate) + "}";
}

std::string fieldText(const orvo::LocalAudioStats* stats) {
    if (!stats)
        return "null";
    return "{bitrate=" + std::to_string(stats->bitrate) + "}";
}

std::string fieldText(const orvo::RemoteAudioStats* stats) {
    if (!stats)
        return "null";
    return "{peer=" + arrayText(stats->peerText) + " loss=" + std::to_string(stats->loss) +
           " bitrate=" + std::to_string(stats->bitrate) + "}";
}

std::string fieldText(const orvo::LastmileProbeResult* result) {
    if (!result)
        return "null";
    return "{state=" + std::to_string(result->state) +
           " up=" + std::to_string(result->uplinkQuality) + "/" +
           std::to_string(result->uplinkBandwidth) +
           " down=" + std::to_string(result->downlinkQuality) + "/" +
           std::to_string(result->downlinkBandwidth) + " delay=" + std::to_string(result->delay) +
           "}";
}

std::string fieldText(const orvo::LiveTranscoding* settings) {
    if (!settings)
        return "null";
    return "{size=" + std::to_string(settings->width) + "x" + std::to_string(settings->height) +
           " streams=" + std::to_string(settings->streamCount) +
           " videoBitrate=" + std::to_string(settings->videoBitrate) + "}";
}

// The caller vouches that count entries can be read. Two speakers come out as [7:30 8:0]; a count
// of zero with a non-null pointer gives [].
std::string speakersText(const orvo::SpeakerVolumeInfo* speakers, unsigned count) {
    if (!speakers)
        return "null";
    std::string text = "[";
    for (unsigned i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += arrayText(speakers[i].uid) + ":" + std::to_string(speakers[i].volume);
    }
    return text + "]";
}

std::string bytesText(const char* data, int length) {
    // Checked before the cast below, which would turn a negative length into a huge size. Length
    // zero is valid and gives an empty quoted text; a NUL within the range is shown as \x00.
    if (!data || length < 0)
        return "null";
    return quotedIfNeeded(std::string_view(data, static_cast<size_t>(length)));
}

std::string connectionStateText(int state) {
    static const char* const names[] = {"disconnected", "connecting", "connected",
                                        "reconnecting", "failed"};
    // The range test guards the array access: names are stored from index 0 but states are looked
    // up at state - 1, so 3 reads names[2] and gives 3(connected). A number outside the range is
    // printed alone. A new state needs its name at the matching place.
    const bool known = state >= orvo::kConnectionStateDisconnected &&
                       state <= orvo::kConnectionStateFailed;
    return std::to_string(state) + (known ? std::string("(") + names[state - 1] + ")" : "");
}
