/*
 * Byte-wise text helpers that keep no state between calls. Splitting and replacing continue behind
 * each match, so matches never overlap, and case mapping covers the ASCII ranges alone, whatever
 * the locale. formatString passes its arguments to vformatString, which formats into a fixed
 * buffer on the stack.
 */
#include "common/StringUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace orvo {

std::vector<std::string> splitString(const std::string& s, const std::string& delim) {
    std::vector<std::string> pieces;
    // An empty delim would be found at start again and again without moving it, and the loop below
    // would not end.
    if (delim.empty()) {
        pieces.push_back(s);
        return pieces;
    }
    size_t start = 0;
    for (size_t found = s.find(delim); found != std::string::npos; found = s.find(delim, start)) {
        pieces.push_back(s.substr(start, found - start));
        start = found + delim.size();
    }
    pieces.push_back(s.substr(start));
    return pieces;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    // An empty from would match at each new position and keep inserting without end.
    if (from.empty() || from == to)
        return;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::string hashString(const std::string& s) {
    if (s.empty())
        return {};
    uint32_t hash = 0;
    // The unsigned arithmetic wraps modulo 2^32, and the cast makes bytes from 0x80 up count as
    // 128 to 255 even where char is signed. "ab" gives 97 * 31 + 98 = 3105.
    for (const char c : s)
        hash = hash * 31u + static_cast<unsigned char>(c);
    return std::to_string(hash);
}

bool endsWith(const std::string& s, const std::string& suffix) {
    // The size test comes first because the subtraction would wrap for a suffix longer than s.
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string changeCase(const std::string& s, bool lower) {
    std::string result = s;
    for (char& c : result) {
        if (lower && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (!lower && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

std::string toLower(const std::string& s) {
    return changeCase(s, true);
}

std::string formatString(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = vformatString(fmt, args);
    va_end(args);
    return text;
}

std::string vformatString(const char* fmt, va_list args) {
    if (!fmt)
        return {};
    char buffer[kFormatStringMax + 1];
    const int count = std::vsnprintf(buffer, sizeof(buffer), fmt, args);
    if (count < 0)
        return {};
    // count is the length the full text would have had: at 5000 the buffer holds the first 4095
    // characters, so the smaller value is taken.
    return std::string(buffer, std::min(static_cast<size_t>(count), kFormatStringMax));
}

void currentTimeMsText(char* buf) {
    if (!buf)
        return;
    using namespace std::chrono;
    const long long ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    std::snprintf(buf, kTimeMsTextSize, "%lld", ms);
}

} // namespace orvo
