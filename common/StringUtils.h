#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

namespace orvo {

// Text helpers shared by the whole system. All are pure and thread-safe.

// The pieces before, between and after the occurrences of delim; the remainder after the last
// one is always a piece, so "" gives {""} and "a:b:" gives {"a", "b", ""}. An empty delim gives
// the whole text as one piece.
std::vector<std::string> splitString(const std::string& s, const std::string& delim);

// Replaces every occurrence of from, left to right, never searching an inserted to again. An
// empty from leaves s unchanged.
void replaceAll(std::string& s, const std::string& from, const std::string& to);

// Decimal text of the 32-bit hash h = h * 31 + byte over the unsigned bytes, h starting at 0;
// empty for an empty s.
std::string hashString(const std::string& s);

// True when s ends with suffix, compared byte by byte (letter case counts); false when s is
// shorter than suffix.
bool endsWith(const std::string& s, const std::string& suffix);

// A copy with the ASCII letters in lower (lower true) or upper case; other bytes unchanged.
std::string changeCase(const std::string& s, bool lower);
std::string toLower(const std::string& s);

// The printf-style result, cut to kFormatStringMax characters; empty on a format error.
inline constexpr size_t kFormatStringMax = 4095;
std::string formatString(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformatString(const char* fmt, va_list args);

// Writes the wall-clock milliseconds since 1970-01-01 UTC as "%lld" into buf, which holds
// kTimeMsTextSize bytes; a null buf is left alone.
inline constexpr size_t kTimeMsTextSize = 32;
void currentTimeMsText(char* buf);

} // namespace orvo
