/*
 * Builds the text of one log line and the form of the log path. A caller first asks for the
 * level's tag, then passes the time text and thread id to the body builder, which appends the
 * padded columns and sends the message through the escaping step last. The time text is cached per
 * thread, so no lock is needed, and only its millisecond digits are rewritten within the same
 * second. The path folding stands apart from this and keeps no state.
 */
#include "logger/LogLineFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace orvo {

namespace {
constexpr size_t kLocationWidth = 65;

// The calling thread's last time text; its calendar part holds for tTimeSecond.
thread_local long long tTimeSecond = 0;
// Second 0 is a valid time, so tTimeSecond alone could not tell an empty cache from a filled one.
thread_local bool tTimeKnown = false;
thread_local char tTimeText[32];
thread_local size_t tTimeLength = 0;
} // namespace

// A message may carry texts from outside (user ids, a server's URLs): a line break in one would
// end the line and let the rest pass for a line of its own. Control characters are written as
// visible escapes instead; a tab stays.
void appendEscapedLineText(std::string& out, std::string_view text) {
    // Start of the stretch not yet copied; text between control characters is appended in one
    // piece.
    size_t run = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative where char is
        // signed and would be escaped as control characters.
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x20 || c == '\t')
            continue;
        out.append(text.data() + run, at - run);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\x%02x", c);
            out += escape;
        }
        run = at + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

const char* logLevelTag(int level) {
    switch (level) {
    case 0:
    case 1:
        return "[D]";
    case 2:
        return "[I]";
    case 3:
        return "[W]";
    case 4:
        return "[E]";
    default:
        // Null makes LogMgr::printLog skip the console and the file, while its sinks still get the
        // message.
        return nullptr;
    }
}

std::string formatLogTime(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto sinceEpochMs = duration_cast<milliseconds>(now.time_since_epoch()).count();
    auto seconds = static_cast<time_t>(sinceEpochMs / 1000);
    auto millis = static_cast<int>(sinceEpochMs % 1000);
    // Division truncates toward zero, so times before 1970 need a borrow: -1 ms gives second 0 and
    // -1 ms, corrected to second -1 and 999 ms.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof(text), "%.2d-%.2d %.2d:%.2d:%.2d:%03d", local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    return text;
}

std::string_view currentLogTime() {
    using namespace std::chrono;
    const auto sinceEpochMs =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    long long second = sinceEpochMs / 1000;
    auto millis = static_cast<int>(sinceEpochMs % 1000);
    if (millis < 0) {
        millis += 1000;
        --second;
    }
    // localtime_r is most of a line's time text: it is asked once a second.
    if (!tTimeKnown || second != tTimeSecond) {
        // Formatted at the whole second, so the text ends in "000" until the digits are patched
        // below.
        const std::string text = formatLogTime(system_clock::time_point(seconds(second)));
        tTimeLength = std::min(text.size(), sizeof(tTimeText));
        std::memcpy(tTimeText, text.data(), tTimeLength);
        tTimeSecond = second;
        tTimeKnown = true;
    }
    // The milliseconds are the last three characters: 7 becomes "007" and 45 becomes "045".
    if (tTimeLength >= 3) {
        char* digits = tTimeText + tTimeLength - 3;
        digits[0] = static_cast<char>('0' + millis / 100);
        digits[1] = static_cast<char>('0' + millis / 10 % 10);
        digits[2] = static_cast<char>('0' + millis % 10);
    }
    return std::string_view(tTimeText, tTimeLength);
}

void appendLogBody(std::string& line, std::string_view timeText, long threadId, const char* file,
                   const char* func, int sourceLine, const char* msg) {
    // file, func and msg must not be null here; printLog replaces null with an empty text first.
    const char* slash = std::strrchr(file, '/');
    const char* baseName = slash ? slash + 1 : file;
    const size_t baseLength = std::strlen(baseName);
    const size_t funcLength = std::strlen(func);
    char lineText[16];
    // to_chars writes no terminating NUL, so the length comes from the returned end pointer.
    const size_t lineLength = static_cast<size_t>(
        std::to_chars(lineText, lineText + sizeof(lineText), sourceLine).ptr - lineText);
    char threadText[24];
    const size_t threadLength = static_cast<size_t>(
        std::to_chars(threadText, threadText + sizeof(threadText), threadId).ptr - threadText);
    const size_t locationLength = baseLength + funcLength + lineLength + 4;  // "[(" and ")]"

    // The 5 counts "[", "][" and "] ". This is an estimate, not a limit: escapes lengthen the
    // message and the string may still grow.
    const size_t needed = line.size() + timeText.size() + std::max<size_t>(threadLength, 6) + 5 +
                          std::max<size_t>(locationLength, kLocationWidth) + std::strlen(msg);
    if (line.capacity() < needed)
        line.reserve(needed);
    line += '[';
    line += timeText;
    line += "][";
    if (threadLength < 6)
        line.append(6 - threadLength, ' ');
    line.append(threadText, threadLength);
    line += "] ";
    if (locationLength < kLocationWidth)
        line.append(kLocationWidth - locationLength, ' ');
    line.append(baseName, baseLength);
    line += '[';
    line.append(func, funcLength);
    line += '(';
    line.append(lineText, lineLength);
    line += ")]";
    appendEscapedLineText(line, msg);
}

std::string normalizeLogPath(const char* path) {
    std::string normalized;
    if (!path)
        return normalized;
    char previous = '\0';
    for (const char* at = path; *at; ++at) {
        const char c = *at;
        const bool separator = c == '/' || c == '\\';
        if (separator && c == previous)
            continue;
        normalized += separator ? '/' : c;
        // Keeps the character as read, not the '/' written for it, so only repeats of the same
        // separator fold.
        previous = c;
    }
    return normalized;
}

} // namespace orvo
