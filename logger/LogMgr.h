#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace el {
class Logger;
}

namespace orvo {

class LogFile;

// Levels of the log manager. 0 and 1 are written as "[D]", 2 as "[I]", 3 as "[W]", 4 as "[E]";
// any other level is never written but still reaches the sinks.
enum SDK_LOG_LEVEL : int32_t {
    kSdkLogTrace = 0,
    kSdkLogDebug = 1,
    kSdkLogInfo = 2,
    kSdkLogWarning = 3,
    kSdkLogError = 4,
};

// Receives every message handed to the log manager, whatever its level.
// Called on the thread that logs, with the manager's sink lock held (and, for the system's own
// lines, the shared side of the manager's lifetime lock). onLog must not log, directly or
// through anything it calls, must not add or remove sinks and must not fork: each would deadlock.
class SdkLogSink {
public:
    virtual void onLog(int level, const char* msg, const char* file, const char* func, int line) = 0;
    virtual ~SdkLogSink() = default;
};

// The process-wide log manager: writes levelled lines to the console (through easylogging++) and
// to a size-limited file of its own (see LogFile), and hands every message to its sinks. The media engine calls it through its virtual table, so
// the order of the virtual methods is fixed: destructor, printLog, addSink, removeSink.
class LogMgr {
public:
    static constexpr uint32_t kConsoleBit = 1;
    static constexpr uint32_t kFileBit = 2;

    // Reconfigures the library's logger "default" for the console, opens the log file when mask
    // bit 1 is set (a link at logFile is refused, and the console says so) and writes the "log
    // begins" banner.
    LogMgr(uint32_t loggerMask, const std::string& logFile, uint32_t maxFileSize, int level);
    // Writes the "log ends" banner and forgets the sinks (which it does not own).
    virtual ~LogMgr();
    LogMgr(const LogMgr&) = delete;
    LogMgr& operator=(const LogMgr&) = delete;

    // Any thread. Writes the line when the threshold <= level <= 4, then calls every sink.
    virtual void printLog(int level, const char* msg, const char* file, const char* func, int line);
    // Any thread but a sink's onLog. A sink added twice is called twice; null is ignored.
    virtual void addSink(SdkLogSink* sink);
    // Any thread but a sink's onLog. Removes the first registration of the sink.
    virtual void removeSink(SdkLogSink* sink);

    const std::string& logFile() const { return logFile_; }
    uint32_t maxFileSize() const { return maxFileSize_; }
    int level() const { return level_; }

private:
    void writeBanner(const char* text);
    void writeToFile(const std::string& record);

    std::vector<SdkLogSink*> sinks_;
    const std::string logFile_;
    const uint32_t maxFileSize_;
    const int level_;
    // With the console off the library has nowhere to write, so it is not called at all.
    const bool toConsole_;
    std::mutex sinkLock_;
    // sinks_.size(), so a line finds no sinks without the lock.
    std::atomic<size_t> sinkCount_{0};
    el::Logger* logger_;
    std::unique_ptr<LogFile> file_;
};

} // namespace orvo
