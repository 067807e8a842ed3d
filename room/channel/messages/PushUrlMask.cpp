#include "room/channel/messages/PushUrlMask.h"

#include "room/AppIdMask.h"

#include <algorithm>
#include <cctype>

namespace orvo {
namespace {

// An empty part has nothing to hide.
std::string maskedPart(const std::string& part) {
    return part.empty() ? part : maskAppId(part);
}

// Each piece between separators masked on its own; with names, a piece "name=value" keeps its
// name.
std::string piecesMasked(const std::string& text, char separator, bool names) {
    std::string masked;
    size_t start = 0;
    for (;;) {
        // A failed find gives npos, which the clamp turns into the text's end, marking the last
        // piece.
        const size_t end = std::min(text.find(separator, start), text.size());
        const std::string piece = text.substr(start, end - start);
        const size_t equals = names ? piece.find('=') : std::string::npos;
        if (equals == std::string::npos)
            masked += maskedPart(piece);
        else
            masked += piece.substr(0, equals + 1) + maskedPart(piece.substr(equals + 1));
        if (end == text.size())
            return masked;
        // A trailing separator leaves start at the text's end, so one more, empty piece ends the
        // loop: "a/" keeps its slash.
        masked += separator;
        start = end + 1;
    }
}

bool isScheme(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

} // namespace

std::string maskPushUrl(const std::string& url) {
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos || !isScheme(url.substr(0, schemeEnd)))
        return maskedPart(url);
    const size_t hostStart = schemeEnd + 3;
    const size_t pathStart = std::min(url.find_first_of("/?#", hostStart), url.size());
    const size_t fragmentStart = std::min(url.find('#', pathStart), url.size());
    // Bounded by the fragment: a '?' after '#' belongs to the fragment and starts no query.
    const size_t queryStart = std::min(url.find('?', pathStart), fragmentStart);

    std::string masked = url.substr(0, hostStart);
    const std::string authority = url.substr(hostStart, pathStart - hostStart);
    // The last '@' is taken, so a user part that itself contains '@' is masked whole.
    const size_t at = authority.rfind('@');
    if (at == std::string::npos)
        masked += authority;
    else
        masked += maskedPart(authority.substr(0, at)) + authority.substr(at);
    masked += piecesMasked(url.substr(pathStart, queryStart - pathStart), '/', false);
    if (queryStart < fragmentStart)
        masked += '?' + piecesMasked(url.substr(queryStart + 1, fragmentStart - queryStart - 1),
                                     '&', true);
    if (fragmentStart < url.size())
        masked += '#' + maskedPart(url.substr(fragmentStart + 1));
    return masked;
}

} // namespace orvo
