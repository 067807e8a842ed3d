#include "room/channel/media/Ipv4Masking.h"

namespace orvo {
namespace {

constexpr char kDigits[] = "0123456789";
constexpr char kMasked[] = "0.0.0.0";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The end of the run of digits that starts at pos (pos itself when none starts there).
size_t digitsEnd(const std::string& text, size_t pos) {
    while (pos < text.size() && isDigit(text[pos]))
        ++pos;
    return pos;
}

// The length of the four dotted numbers that start at pos; 0 when they do not. Each number
// takes all its digits, since the next character must be a dot (or, for the last, anything).
size_t dottedQuadLength(const std::string& text, size_t pos) {
    size_t at = pos;
    for (int group = 0; group < 3; ++group) {
        const size_t end = digitsEnd(text, at);
        if (end == at || end >= text.size() || text[end] != '.')
            return 0;
        at = end + 1;
    }
    const size_t end = digitsEnd(text, at);
    return end == at ? 0 : end - pos;
}

} // namespace

std::string maskIpv4Addresses(const std::string& text) {
    std::string masked;
    masked.reserve(text.size());
    size_t copied = 0;
    size_t run = text.find_first_of(kDigits);
    while (run != std::string::npos) {
        const size_t length = dottedQuadLength(text, run);
        size_t next;
        if (length > 0) {
            masked.append(text, copied, run - copied);
            masked += kMasked;
            copied = run + length;
            next = copied;
        } else {
            // A match that does not start at the first digit of a run starts nowhere in it.
            next = digitsEnd(text, run);
        }
        run = text.find_first_of(kDigits, next);
    }
    masked.append(text, copied, std::string::npos);
    return masked;
}

} // namespace orvo
