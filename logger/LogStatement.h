#pragma once

#include "logger/LogMgr.h"

#include <optional>
#include <ostream>
#include <sstream>

namespace orvo {

class LogText;

// One log line of the system's own, built in the statement without any lock and handed whole to
// the log manager (through printSystemLog) when the statement ends:
//
//     ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::joinChannel channelId=" << id;
//
// The text is formatted as a new std::ostringstream would format it, in the thread's reused
// LogText. Concurrent statements' lines come out whole, each thread's in the order it wrote
// them. Any thread but a sink's onLog.
class LogStatement {
public:
    LogStatement(SDK_LOG_LEVEL level, const char* file, const char* func, int line);
    ~LogStatement();
    LogStatement(const LogStatement&) = delete;
    LogStatement& operator=(const LogStatement&) = delete;

    template <class Value>
    LogStatement& operator<<(const Value& value) {
        stream_ << value;
        return *this;
    }

private:
    LogText* const text_;                        // the thread's; null late in its exit
    std::optional<std::ostringstream> ownText_;  // used only when text_ is null
    std::ostream& stream_;
    const SDK_LOG_LEVEL level_;
    const char* const file_;
    const char* const func_;
    const int line_;
};

} // namespace orvo

// level is an SDK_LOG_LEVEL (kSdkLogDebug 1 to kSdkLogError 4), one above the ORVO_LOG levels.
#define ORVO_LOG_LINE(level) ::orvo::LogStatement((level), __FILE__, __func__, __LINE__)
