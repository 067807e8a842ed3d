#pragma once

#include "common/JsonValue.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvo {

// Deepest nesting of arrays and objects that either reader accepts.
constexpr int kMaxJsonDepth = 512;

// The system's own lenient JSON reader. It accepts leading zeros, trailing commas, literals in
// any case, an exponent (read as a double) and any value as an object key (its asString is the
// key). Texts are decoded as the strict reader decodes them; an unknown escape keeps its
// character, and a backslash protects the next character when the closing quote is sought.
// Errors print one fixed message per failing level to standard output ("Invalid JSON array" and
// the like, no line break); a failed array or object leaves what it read so far in out.
//
// Thread contract: any thread; the functions keep no state.

// Reads the first value of in into out; text after it is ignored.
bool parseJson(const std::string& in, JsonValue& out);
// Reads one value at pos and leaves pos just past it. depth counts the enclosing containers.
bool parseJsonValue(const std::string& in, JsonValue& out, size_t& pos, int depth = 0);
// Advances pos over blanks, tabs, carriage returns and line feeds.
void skipJsonWhitespace(const std::string& in, size_t& pos);
// Skips whitespace, takes one character into c and skips whitespace after it; false (and the
// message "Invalid JSON delimiter") at the end of the text.
bool readJsonDelimiter(const std::string& in, size_t& pos, char& c);
// Reads word ("true" or "false", any case) at pos into out as a bool.
bool parseJsonBool(const std::string& in, JsonValue& out, size_t& pos, const char* word);
// Reads "null" (any case) at pos; out becomes null.
bool parseJsonNull(const std::string& in, JsonValue& out, size_t& pos);
// Decodes the raw characters between two quotes. A NUL byte ends the text; malformed \u
// escapes become U+FFFD. Returns false when something had to be dropped or replaced.
bool unescapeJsonString(const std::string& raw, std::string& out);
// A decimal number as strtod reads it in the C locale: the longest valid prefix counts (1.2.3
// reads as 1.2, -. as 0), beyond the range is infinity and too close to zero is zero. Exact:
// the nearest double to the text.
double decimalToDouble(const char* first, const char* last);
// Reads four hexadecimal digits at pos into value; pos is left unchanged on failure.
bool readHex4(const std::string& raw, size_t& pos, uint32_t& value);
// Decodes the escape "\u...." (pos at its backslash), with a following low half when the first
// is a high surrogate, appends it as UTF-8 and moves pos past what was read.
bool readUnicodeEscape(const std::string& raw, size_t& pos, std::string& out);

} // namespace orvo
