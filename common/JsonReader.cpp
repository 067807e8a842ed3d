#include "common/JsonReader.h"

#include "common/JsonReadStack.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace orvo {

namespace {

void printJsonError(const char* message) { std::fputs(message, stdout); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// The character a one-letter escape stands for; an unknown escape keeps its character.
char decodedEscape(char escaped) {
    switch (escaped) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return escaped;
    }
}

// For a decimal text that does not fit a double: whether it is too large (rather than too
// close to zero), judged by the position of its first significant digit.
bool exceedsDoubleRange(const char* first, const char* last) {
    if (first < last && *first == '-')
        ++first;
    long magnitude = 0;
    bool significant = false;
    bool afterDot = false;
    for (; first < last && *first != 'e' && *first != 'E'; ++first) {
        if (*first == '.') {
            afterDot = true;
            continue;
        }
        significant = significant || *first != '0';
        if (!afterDot && significant)
            ++magnitude; // integer digits from the first significant one
        else if (afterDot && !significant)
            --magnitude; // zeros between the dot and the first significant digit
    }
    long exponent = 0;
    bool negativeExponent = false;
    if (first < last) {
        ++first;
        if (first < last && (*first == '+' || *first == '-'))
            negativeExponent = *first++ == '-';
        for (; first < last && exponent < 100000; ++first)
            exponent = exponent * 10 + (*first - '0');
    }
    return magnitude + (negativeExponent ? -exponent : exponent) > 0;
}

// Digits and dots, then an exponent when one is written in full ("e", optional sign, digits).
// A number with a dot or an exponent is a double, any other an int64; an integer beyond int64
// becomes a uint64 when it fits, else a double.
bool parseJsonNumber(const std::string& in, JsonValue& out, size_t& pos) {
    const size_t start = pos++;
    bool sawDigit = isDigit(in[start]);
    bool isDouble = false;
    for (; pos < in.size() && (isDigit(in[pos]) || in[pos] == '.'); ++pos) {
        sawDigit = sawDigit || isDigit(in[pos]);
        isDouble = isDouble || in[pos] == '.';
    }
    if (sawDigit && pos < in.size() && (in[pos] == 'e' || in[pos] == 'E')) {
        size_t exponent = pos + 1;
        if (exponent < in.size() && (in[exponent] == '+' || in[exponent] == '-'))
            ++exponent;
        if (exponent < in.size() && isDigit(in[exponent])) {
            pos = exponent;
            while (pos < in.size() && isDigit(in[pos]))
                ++pos;
            isDouble = true;
        }
    }
    const char* first = in.data() + start;
    const char* last = in.data() + pos;
    if (pos - start == 1 && in[start] == '-') {
        printJsonError("Invalid JSON number");
        return false;
    }
    if (!isDouble) {
        int64_t integer = 0;
        if (std::from_chars(first, last, integer).ec == std::errc()) {
            out = integer;
            return true;
        }
        uint64_t unsignedInteger = 0;
        if (in[start] != '-' && std::from_chars(first, last, unsignedInteger).ec == std::errc()) {
            out = unsignedInteger;
            return true;
        }
    }
    out = decimalToDouble(first, last);
    return true;
}

// The closing quote is the first one not protected by a backslash. pos is at the opening quote.
bool parseJsonString(const std::string& in, JsonValue& out, size_t& pos) {
    if (in.size() - pos < 2) {
        printJsonError("Invalid JSON string");
        return false;
    }
    const size_t begin = pos + 1;
    size_t end = begin;
    bool plain = true;
    while (end < in.size() && in[end] != '"') {
        if (in[end] == '\\') {
            plain = false;
            ++end;
        } else if (in[end] == '\0') {
            plain = false;
        }
        ++end;
    }
    if (end >= in.size()) {
        printJsonError("Invalid JSON string");
        return false;
    }
    if (plain) {
        out.setText(std::string_view(in.data() + begin, end - begin));
    } else {
        std::string text;
        unescapeJsonString(in.substr(begin, end - begin), text);
        out = std::move(text);
    }
    pos = end + 1;
    return true;
}

bool matchesWordIgnoringCase(const std::string& in, size_t pos, const char* word) {
    const size_t length = std::strlen(word);
    if (in.size() - pos < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (lowerAscii(in[pos + i]) != word[i])
            return false;
    return true;
}

// The entries of the containers being read on this thread, each container's from its first
// index on.
thread_local JsonReadStack tReadStack;
// A stack emptied by an outermost container keeps no more room than this many entries.
constexpr size_t kKeptStackEntries = 4096;

// The loop both containers share: entries up to the closing character, separated by commas, a
// trailing comma allowed. readEntry reads one entry and pushes it on the stack only when it is
// complete. Every failure after the opening character prints message once and leaves out
// holding the entries read so far.
template <class ReadEntry>
bool parseJsonContainer(const std::string& in, JsonValue& out, size_t& pos, bool isArray,
                        const char* message, ReadEntry readEntry) {
    JsonReadStack& stack = tReadStack;
    const size_t first = isArray ? stack.elementCount() : stack.memberCount();
    const char close = isArray ? ']' : '}';
    bool complete = false;
    if (in.size() - pos < 2) {
        printJsonError(message);
    } else {
        ++pos;
        while (true) {
            skipJsonWhitespace(in, pos);
            if (pos >= in.size())
                break;
            if (in[pos] == close) {
                ++pos;
                complete = true;
                break;
            }
            char delimiter = 0;
            if (!readEntry(stack) || !readJsonDelimiter(in, pos, delimiter) ||
                (delimiter != ',' && delimiter != close)) {
                printJsonError(message);
                break;
            }
            if (delimiter == close) {
                complete = true;
                break;
            }
        }
    }
    if (isArray)
        stack.finishArray(first, out);
    else
        stack.finishObject(first, out);
    stack.trim(kKeptStackEntries);
    return complete;
}

// Reads the value at pos into the stack's newest entry (its last element, or its last member's
// value). A scalar or text is read straight into it; a container is read aside and moved in,
// since reading it grows the stack under the entry.
bool parseEntryValue(const std::string& in, JsonReadStack& stack, bool element, size_t& pos,
                     int depth) {
    const auto entry = [&]() -> JsonValue& {
        return element ? stack.lastElement() : stack.lastMemberValue();
    };
    skipJsonWhitespace(in, pos);
    if (pos < in.size() && (in[pos] == '[' || in[pos] == '{')) {
        JsonValue container;
        if (!parseJsonValue(in, container, pos, depth))
            return false;
        entry() = std::move(container);
        return true;
    }
    return parseJsonValue(in, entry(), pos, depth);
}

bool parseJsonArray(const std::string& in, JsonValue& out, size_t& pos, int depth) {
    return parseJsonContainer(in, out, pos, true, "Invalid JSON array", [&](JsonReadStack& stack) {
        stack.pushElement();
        if (parseEntryValue(in, stack, true, pos, depth + 1))
            return true;
        stack.popElement();
        return false;
    });
}

// Any value is a key: its asString is the key text. A repeated key replaces the earlier value.
bool parseJsonObject(const std::string& in, JsonValue& out, size_t& pos, int depth) {
    return parseJsonContainer(in, out, pos, false, "Invalid JSON object", [&](JsonReadStack& stack) {
        skipJsonWhitespace(in, pos);
        if (pos < in.size() && in[pos] == '"') {
            // A quoted key, the usual kind, is read straight into its text.
            if (!parseJsonString(in, stack.pushMember(), pos)) {
                stack.popMember();
                return false;
            }
        } else {
            JsonValue key;
            if (!parseJsonValue(in, key, pos, depth + 1))
                return false;
            stack.pushMember() = key.asString();
        }
        char colon = 0;
        if (readJsonDelimiter(in, pos, colon) && colon == ':' &&
            parseEntryValue(in, stack, false, pos, depth + 1))
            return true;
        stack.popMember();
        return false;
    });
}

} // namespace

double decimalToDouble(const char* first, const char* last) {
    double number = 0;
    const auto converted = std::from_chars(first, last, number);
    if (converted.ec == std::errc::result_out_of_range) {
        number = exceedsDoubleRange(first, converted.ptr) ? HUGE_VAL : 0.0;
        if (first < last && *first == '-')
            number = -number;
    }
    return number;
}

bool parseJson(const std::string& in, JsonValue& out) {
    size_t pos = 0;
    return parseJsonValue(in, out, pos);
}

bool parseJsonValue(const std::string& in, JsonValue& out, size_t& pos, int depth) {
    out.clear();
    if (pos >= in.size())
        return false;
    skipJsonWhitespace(in, pos);
    if (pos >= in.size())
        return false;
    const char c = in[pos];
    switch (c) {
    case '[':
    case '{':
        // Each level is one level of recursion: refuse before the stack could run out.
        if (depth >= kMaxJsonDepth)
            return false;
        return c == '[' ? parseJsonArray(in, out, pos, depth) : parseJsonObject(in, out, pos, depth);
    case '"': return parseJsonString(in, out, pos);
    case 't':
    case 'T': return parseJsonBool(in, out, pos, "true");
    case 'f':
    case 'F': return parseJsonBool(in, out, pos, "false");
    case 'n':
    case 'N': return parseJsonNull(in, out, pos);
    default:
        if (c == '-' || isDigit(c))
            return parseJsonNumber(in, out, pos);
        return false;
    }
}

void skipJsonWhitespace(const std::string& in, size_t& pos) {
    while (pos < in.size() && (in[pos] == ' ' || in[pos] == '\t' || in[pos] == '\r' || in[pos] == '\n'))
        ++pos;
}

bool readJsonDelimiter(const std::string& in, size_t& pos, char& c) {
    skipJsonWhitespace(in, pos);
    if (pos >= in.size()) {
        printJsonError("Invalid JSON delimiter");
        return false;
    }
    c = in[pos++];
    skipJsonWhitespace(in, pos);
    return true;
}

bool parseJsonBool(const std::string& in, JsonValue& out, size_t& pos, const char* word) {
    if (!matchesWordIgnoringCase(in, pos, word)) {
        printJsonError("Invalid JSON bool");
        return false;
    }
    pos += std::strlen(word);
    out = word[0] == 't';
    return true;
}

bool parseJsonNull(const std::string& in, JsonValue& out, size_t& pos) {
    if (!matchesWordIgnoringCase(in, pos, "null")) {
        printJsonError("Invalid JSON null");
        return false;
    }
    pos += 4;
    out.clear();
    return true;
}

bool unescapeJsonString(const std::string& raw, std::string& out) {
    out.clear();
    out.reserve(raw.size());
    bool intact = true;
    size_t pos = 0;
    while (pos < raw.size()) {
        const size_t run = pos;
        while (pos < raw.size() && raw[pos] != '\\' && raw[pos] != '\0')
            ++pos;
        out.append(raw, run, pos - run);
        // The end, a NUL byte, or a backslash with nothing (or a NUL) after it ends the text.
        if (pos >= raw.size())
            break;
        if (raw[pos] == '\0' || pos + 1 >= raw.size() || raw[pos + 1] == '\0')
            return false;
        const char escaped = raw[pos + 1];
        if (escaped == 'u') {
            intact = readUnicodeEscape(raw, pos, out) && intact;
            continue;
        }
        out += decodedEscape(escaped);
        pos += 2;
    }
    return intact;
}

bool readHex4(const std::string& raw, size_t& pos, uint32_t& value) {
    if (pos > raw.size() || raw.size() - pos < 4)
        return false;
    uint32_t result = 0;
    for (size_t i = pos; i < pos + 4; ++i) {
        const char c = raw[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        result = result << 4 | digit;
    }
    value = result;
    pos += 4;
    return true;
}

bool readUnicodeEscape(const std::string& raw, size_t& pos, std::string& out) {
    size_t next = pos + 2;
    uint32_t codePoint = 0;
    if (!readHex4(raw, next, codePoint)) {
        appendUtf8(out, kReplacementCharacter);
        pos += 2;
        return false;
    }
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
        // The second half is taken as written; only its low ten bits count.
        size_t low = next + 2;
        uint32_t lowHalf = 0;
        if (next + 1 >= raw.size() || raw[next] != '\\' || raw[next + 1] != 'u' ||
            !readHex4(raw, low, lowHalf)) {
            appendUtf8(out, kReplacementCharacter);
            pos = next;
            return false;
        }
        codePoint = 0x10000 + ((codePoint & 0x3FF) << 10) + (lowHalf & 0x3FF);
        next = low;
    }
    appendUtf8(out, codePoint);
    pos = next;
    return true;
}

} // namespace orvo
