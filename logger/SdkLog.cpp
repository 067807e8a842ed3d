/*
 * Drops a line with an unknown level or no format, then formats the rest on the stack or, when too
 * long, in a string for printSystemLog.
 */
#include "logger/SdkLog.h"

#include "logger/LogSettings.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace orvo {

void sdkLog(int level, const char* func, const char* file, int line, const char* fmt, ...) {
    if (level < kLogDebug || level > kLogError || !fmt)
        return;

    // Most lines fit the stack buffer; longer ones are formatted again at their full length.
    char shortText[512];
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The first vsnprintf uses up args, so the second pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(shortText, sizeof(shortText), fmt, args);
    va_end(args);
    std::string longText;
    // The returned length leaves out the terminator: 511 still fits, 512 would lose its last
    // character.
    if (length >= static_cast<int>(sizeof(shortText))) {
        longText.resize(static_cast<size_t>(length));
        std::vsnprintf(longText.data(), longText.size() + 1, fmt, again);
    }
    va_end(again);
    if (length < 0)
        return;
    const char* text = longText.empty() ? shortText : longText.c_str();

    printSystemLog(level + 1, text, file, func, line);
}

} // namespace orvo
