#include "logger/LogSettings.h"

#include "logger/LogLineFormat.h"

#include <atomic>

namespace orvo {

std::mutex gLogMutex;

namespace {

// Shared by every line in printSystemLog, taken whole by releaseLogMgr (after gLogMutex), so the
// manager is not deleted under a line.
std::shared_mutex gLogMgrLifetime;
// Guards the settings and the creation of the manager. Taken last when several are held.
std::mutex gLogSettingsMutex;
uint32_t gLoggerMask = kDefaultLoggerMask;
std::string gLogFilePath = gDefaultLogFile;
uint32_t gLogFileSize = kDefaultLogFileSize;
int gLogLevel = kSdkLogTrace;
std::atomic<LogMgr*> gLogMgr{nullptr};

} // namespace

void setLoggerMask(uint32_t mask) {
    std::lock_guard<std::mutex> lock(gLogSettingsMutex);
    gLoggerMask = mask;
}

void setLogFilePath(const char* path) {
    if (!path || !*path)
        return;
    std::string normalized = normalizeLogPath(path);
    std::lock_guard<std::mutex> lock(gLogSettingsMutex);
    gLogFilePath = std::move(normalized);
}

void setLogFileSize(uint32_t bytes) {
    std::lock_guard<std::mutex> lock(gLogSettingsMutex);
    gLogFileSize = bytes;
}

void setLogLevel(int level) {
    std::lock_guard<std::mutex> lock(gLogSettingsMutex);
    gLogLevel = level;
}

LogSettings currentLogSettings() {
    std::lock_guard<std::mutex> lock(gLogSettingsMutex);
    return LogSettings{gLoggerMask, gLogFilePath, gLogFileSize, gLogLevel};
}

LogMgr* getLogMgr() {
    if (LogMgr* manager = gLogMgr.load(std::memory_order_acquire))
        return manager;
    std::lock_guard<std::mutex> lock(gLogSettingsMutex);
    LogMgr* manager = gLogMgr.load(std::memory_order_relaxed);
    if (!manager) {
        manager = new LogMgr(gLoggerMask, gLogFilePath, gLogFileSize, gLogLevel);
        gLogMgr.store(manager, std::memory_order_release);
    }
    return manager;
}

void printSystemLog(int level, const char* msg, const char* file, const char* func, int line) {
    std::shared_lock<std::shared_mutex> lifetime(gLogMgrLifetime);
    getLogMgr()->printLog(level, msg, file, func, line);
}

void releaseLogMgr() {
    std::lock_guard<std::mutex> logLock(gLogMutex);
    std::lock_guard<std::shared_mutex> lifetimeLock(gLogMgrLifetime);
    std::lock_guard<std::mutex> settingsLock(gLogSettingsMutex);
    delete gLogMgr.exchange(nullptr, std::memory_order_acq_rel);
}

} // namespace orvo
