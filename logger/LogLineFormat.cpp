#include "logger/LogLineFormat.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace orvo {

namespace {
constexpr int kLocationWidth = 65;
} // namespace

// A message may carry texts from outside (user ids, a server's URLs): a line break in one would
// end the line and let the rest pass for a line of its own. Control characters are written as
// visible escapes instead; a tab stays.
void appendEscapedLineText(std::string& out, std::string_view text) {
    size_t run = 0;
    for (size_t at = 0; at < text.size(); ++at) {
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
        return nullptr;
    }
}

std::string formatLogTime(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto sinceEpochMs = duration_cast<milliseconds>(now.time_since_epoch()).count();
    auto seconds = static_cast<time_t>(sinceEpochMs / 1000);
    auto millis = static_cast<int>(sinceEpochMs % 1000);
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

std::string formatLogTime() {
    return formatLogTime(std::chrono::system_clock::now());
}

std::string formatLogBody(const std::string& timeText, long threadId, const char* file,
                          const char* func, int line, const char* msg) {
    const char* slash = std::strrchr(file, '/');
    const char* baseName = slash ? slash + 1 : file;

    std::string location = baseName;
    location += '[';
    location += func;
    location += '(';
    location += std::to_string(line);
    location += ")]";

    char threadText[24];
    std::snprintf(threadText, sizeof(threadText), "%6ld", threadId);

    std::string body;
    body.reserve(timeText.size() + 12 + kLocationWidth + std::strlen(msg));
    body += '[';
    body += timeText;
    body += "][";
    body += threadText;
    body += "] ";
    if (location.size() < kLocationWidth)
        body.append(kLocationWidth - location.size(), ' ');
    body += location;
    appendEscapedLineText(body, msg);
    return body;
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
        previous = c;
    }
    return normalized;
}

} // namespace orvo
