#pragma once

#include "logger/LogMgr.h"

#include <mutex>
#include <sstream>

namespace orvo {

// One log line of the system's own, built while holding the global log mutex so that lines of
// concurrent statements come out whole and in the order they were built:
//
//     ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::joinChannel channelId=" << id;
//
// The line is handed to the log manager when the statement ends. Any thread but a sink's onLog;
// nothing streamed into it may log (the mutex is not recursive).
class LogStatement {
public:
    LogStatement(SDK_LOG_LEVEL level, const char* file, const char* func, int line);
    ~LogStatement();
    LogStatement(const LogStatement&) = delete;
    LogStatement& operator=(const LogStatement&) = delete;

    template <class Value>
    LogStatement& operator<<(const Value& value) {
        text_ << value;
        return *this;
    }

private:
    std::lock_guard<std::mutex> lock_;
    std::ostringstream text_;
    const SDK_LOG_LEVEL level_;
    const char* const file_;
    const char* const func_;
    const int line_;
};

} // namespace orvo

// level is an SDK_LOG_LEVEL (kSdkLogDebug 1 to kSdkLogError 4), one above the ORVO_LOG levels.
#define ORVO_LOG_LINE(level) ::orvo::LogStatement((level), __FILE__, __func__, __LINE__)
