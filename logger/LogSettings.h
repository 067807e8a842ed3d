#pragma once

#include "logger/LogMgr.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace orvo {

// The process-wide log settings and the one log manager. The settings are read only when a
// manager is created; a manager that exists keeps what it was created with.

inline constexpr char gDefaultLogFile[] = "./log/orvokit.log";
inline constexpr uint32_t kDefaultLoggerMask = LogMgr::kConsoleBit | LogMgr::kFileBit;
inline constexpr uint32_t kDefaultLogFileSize = 104857600;

// Held by every log statement of the system around building its text and calling printLog, and
// by releaseLogMgr. Never held while waiting for anything else.
extern std::mutex gLogMutex;

struct LogSettings {
    uint32_t loggerMask;
    std::string logFilePath;
    uint32_t logFileSize;
    int logLevel;
};

// Any thread. Each stores one setting.
void setLoggerMask(uint32_t mask);
// Stores normalizeLogPath(path); a null or empty path is ignored.
void setLogFilePath(const char* path);
void setLogFileSize(uint32_t bytes);
void setLogLevel(int level);
LogSettings currentLogSettings();

// Any thread. The manager, created from the current settings when there is none; two threads
// asking at once get the same one.
LogMgr* getLogMgr();
// Any thread but a sink's onLog. Deletes the manager (which writes "log ends"); the next
// getLogMgr creates a new one.
void releaseLogMgr();

} // namespace orvo
