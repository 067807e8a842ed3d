#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace orvo {

// The pieces of a written log line: "[D][05-06 07:08:09:010][  4711]" followed by the location
// right-aligned in 65 columns and the message. All functions are thread-safe.

// "[D]", "[I]", "[W]" or "[E]" for levels 0 to 4; null for any other level.
const char* logLevelTag(int level);

// The local time of the given instant as "%.2d-%.2d %.2d:%.2d:%.2d:%03d" (month, day, hour,
// minute, second, millisecond).
std::string formatLogTime(std::chrono::system_clock::time_point now);
// The same for the current wall-clock time, valid until the calling thread's next call. Each
// thread works the calendar part out once a second, so a change of the time zone shows from the
// thread's next second on.
std::string_view currentLogTime();

// Appends everything after the tag to line: the bracketed time, the thread id right-aligned in
// 6 columns, a blank, then the base name of file (after its last '/') with
// "[func(sourceLine)]", right-aligned in 65 columns (longer locations are not cut), and the
// message with its control characters but the tab written as "\n", "\r" or "\xNN", so that one
// message is one line.
void appendLogBody(std::string& line, std::string_view timeText, long threadId, const char* file,
                   const char* func, int sourceLine, const char* msg);

// Appends `text` with its control characters but the tab (NUL too) written as "\n", "\r" or
// "\xNN", so that a text from outside can neither end the line nor forge the next one.
void appendEscapedLineText(std::string& out, std::string_view text);

// The path with every run of '/' and every run of '\' folded into one '/'; a '/' next to a '\'
// gives two '/'. Null gives an empty text.
std::string normalizeLogPath(const char* path);

} // namespace orvo
