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

// Held by releaseLogMgr while it waits for the lines under way and deletes the manager, so a
// caller of printLog that holds it keeps the manager alive meanwhile, and by a fork from the wait
// for those lines until the process is copied. Never held while waiting for anything else.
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
// Any thread but a sink's onLog; blocks only while releaseLogMgr runs or waits, or a fork copies
// the process. Hands one line of the system's own to the manager (creating it when there is
// none). Lines of concurrent callers are not serialised against each other, only against the
// deletion of the manager: each comes out whole (see LogFile::append), and one thread's lines in
// the order it logged them.
void printSystemLog(int level, const char* msg, const char* file, const char* func, int line);
// Any thread but a sink's onLog; blocks for the lines under way, not for later ones (they wait
// and go to the next manager). Deletes the manager (which writes "log ends"); the next
// getLogMgr creates a new one.
void releaseLogMgr();

} // namespace orvo
