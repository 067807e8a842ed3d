#pragma once

// The printf-style log front end. Its levels are one below the log manager's: 0 debug,
// 1 info, 2 warning, 3 error; other levels are dropped. The text is formatted, then handed to
// the log manager through printSystemLog. Any thread but a sink's onLog.
namespace orvo {

enum SdkLogFrontLevel { kLogDebug = 0, kLogInfo = 1, kLogWarning = 2, kLogError = 3 };

void sdkLog(int level, const char* func, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

} // namespace orvo

#define ORVO_LOG(level, ...) ::orvo::sdkLog((level), __func__, __FILE__, __LINE__, __VA_ARGS__)
