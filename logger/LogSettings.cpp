#include "logger/LogSettings.h"

#include "logger/LogLineFormat.h"
#include "platform/thread/WriterFirstSharedMutex.h"

#include <atomic>
#include <pthread.h>
#include <shared_mutex>

namespace orvo {

std::mutex gLogMutex;

namespace {

// Shared by every line in printSystemLog, taken whole by releaseLogMgr (after gLogMutex), so the
// manager is not deleted under a line. Lines that start while a release waits wait behind it and
// go to the next manager: threads logging without a gap never keep the release out. Reached
// through a pointer, since a forked child cannot let go of its copy (see resumeLinesInChild).
WriterFirstSharedMutex gFirstLogMgrLifetime;
WriterFirstSharedMutex* gLogMgrLifetime = &gFirstLogMgrLifetime;
// Guards the settings and the creation of the manager. Taken last when several are held.
std::mutex gLogSettingsMutex;
uint32_t gLoggerMask = kDefaultLoggerMask;
std::string gLogFilePath = gDefaultLogFile;
uint32_t gLogFileSize = kDefaultLogFileSize;
int gLogLevel = kSdkLogTrace;
std::atomic<LogMgr*> gLogMgr{nullptr};

// A fork copies only the forking thread. A line another thread had under way would stay half
// written in the child's copy of the manager (its file's waiting lines, a write in progress, the
// sink lock held), and the child's own lines would wait for it forever. So the fork waits for the
// lines under way, as a release does, and holds new ones back until the process is copied.
void holdLinesForFork() {
    gLogMutex.lock();
    gLogMgrLifetime->lock();
    gLogSettingsMutex.lock();
}

void resumeLinesInParent() {
    gLogSettingsMutex.unlock();
    gLogMgrLifetime->unlock();
    gLogMutex.unlock();
}

void resumeLinesInChild() {
    gLogSettingsMutex.unlock();
    // The copy stays held in the name of the parent's forking thread; to the lock and to a race
    // checker the child's thread is another one, so the child leaves it held and takes a new one.
    gLogMgrLifetime = new WriterFirstSharedMutex;
    gLogMutex.unlock();
}

[[maybe_unused]] const bool gForkHandled =
    pthread_atfork(holdLinesForFork, resumeLinesInParent, resumeLinesInChild) == 0;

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
    std::shared_lock<WriterFirstSharedMutex> lifetime(*gLogMgrLifetime);
    getLogMgr()->printLog(level, msg, file, func, line);
}

void releaseLogMgr() {
    std::lock_guard<std::mutex> logLock(gLogMutex);
    std::lock_guard<WriterFirstSharedMutex> lifetimeLock(*gLogMgrLifetime);
    std::lock_guard<std::mutex> settingsLock(gLogSettingsMutex);
    delete gLogMgr.exchange(nullptr, std::memory_order_acq_rel);
}

} // namespace orvo
