#include "room/channel/media/SdpBandwidth.h"

#include <optional>
#include <string_view>

namespace orvo {
namespace {

// One line of the text: where it begins, where its content ends (before "\r\n" or "\n") and
// where the next line begins.
struct Line {
    size_t begin;
    size_t contentEnd;
    size_t end;
};

Line lineAt(const std::string& text, size_t begin) {
    const size_t feed = text.find('\n', begin);
    const size_t end = feed == std::string::npos ? text.size() : feed + 1;
    size_t contentEnd = feed == std::string::npos ? text.size() : feed;
    if (contentEnd > begin && text[contentEnd - 1] == '\r')
        --contentEnd;
    return {begin, contentEnd, end};
}

bool startsWith(const std::string& text, const Line& line, const char* prefix) {
    const std::string_view content(text.data() + line.begin, line.contentEnd - line.begin);
    return content.substr(0, std::char_traits<char>::length(prefix)) == prefix;
}

// The ending of the line, or the text's first line ending when the line is the last without
// one ("\r\n", the ending SDP asks for, when the text has a single line).
std::string endingAfter(const std::string& text, const Line& line) {
    if (line.end > line.contentEnd)
        return text.substr(line.contentEnd, line.end - line.contentEnd);
    const size_t feed = text.find('\n');
    return feed != std::string::npos && (feed == 0 || text[feed - 1] != '\r') ? "\n" : "\r\n";
}

} // namespace

std::string setSdpBandwidth(const std::string& sdp, int kbps) {
    const std::string bandwidth = "b=AS:" + std::to_string(kbps);
    std::optional<Line> mediaLine;
    std::optional<Line> connectionLine;
    for (size_t pos = 0; pos < sdp.size();) {
        const Line line = lineAt(sdp, pos);
        pos = line.end;
        if (startsWith(sdp, line, "m=")) {
            if (mediaLine)
                break;  // the video section ended
            if (startsWith(sdp, line, "m=video"))
                mediaLine = line;
            continue;
        }
        if (!mediaLine)
            continue;
        if (startsWith(sdp, line, "b=AS:"))
            return sdp.substr(0, line.begin) + bandwidth + sdp.substr(line.contentEnd);
        if (!connectionLine && startsWith(sdp, line, "c="))
            connectionLine = line;
    }
    if (!mediaLine)
        return sdp;
    const Line& before = connectionLine ? *connectionLine : *mediaLine;
    return sdp.substr(0, before.contentEnd) + endingAfter(sdp, before) + bandwidth +
           sdp.substr(before.contentEnd);
}

} // namespace orvo
