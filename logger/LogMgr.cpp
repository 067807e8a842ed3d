#include "logger/LogMgr.h"

#include "logger/LogFile.h"
#include "logger/LogLineFormat.h"
#include "platform/thread/SpinWait.h"

#include <easylogging++.h>

#include <algorithm>
#include <pthread.h>
#include <unistd.h>

namespace orvo {

namespace {

constexpr char kLoggerId[] = "default";
constexpr char kBannerBegins[] =
    "--------------------------- log begins -----------------------------------";
constexpr char kBannerEnds[] =
    "--------------------------- log ends -----------------------------------";

// Writes one record through the library at the level that matches the manager's level.
void writeRecord(el::Logger* logger, int level, const std::string& record) {
    switch (level) {
    case kSdkLogInfo:
        logger->info(record);
        break;
    case kSdkLogWarning:
        logger->warn(record);
        break;
    case kSdkLogError:
        logger->error(record);
        break;
    default:
        logger->debug(record);
        break;
    }
}

// The kernel's id of the calling thread, asked once per thread; a forked child asks again.
thread_local long tThreadId = 0;

void forgetThreadIdInChild() {
    tThreadId = 0;
}

long loggingThreadId() {
    if (tThreadId == 0) {
        static const bool forkHandled = pthread_atfork(nullptr, nullptr, forgetThreadIdInChild) == 0;
        (void)forkHandled;
        tThreadId = static_cast<long>(gettid());
    }
    return tThreadId;
}

} // namespace

LogMgr::LogMgr(uint32_t loggerMask, const std::string& logFile, uint32_t maxFileSize, int level)
    : logFile_(logFile), maxFileSize_(maxFileSize), level_(level),
      toConsole_((loggerMask & kConsoleBit) != 0) {
    const bool toFile = (loggerMask & kFileBit) != 0;

    el::Configurations config;
    config.setToDefault();
    config.setGlobally(el::ConfigurationType::Format, "%msg");
    config.setGlobally(el::ConfigurationType::ToStandardOutput, toConsole_ ? "1" : "0");
    // The library would follow a link at the path and reopen it by name when it rolls over.
    config.setGlobally(el::ConfigurationType::ToFile, "0");
    logger_ = el::Loggers::reconfigureLogger(kLoggerId, config);
    if (toFile) {
        file_ = std::make_unique<LogFile>(logFile_, maxFileSize_);
        if (!file_->isOpen())
            logger_->warn("[W]log file refused (a link, not a regular file, or not writable): " +
                          logFile_);
    }
    writeBanner(kBannerBegins);
}

LogMgr::~LogMgr() {
    writeBanner(kBannerEnds);
    std::lock_guard<std::mutex> lock(sinkLock_);
    sinks_.clear();
    sinkCount_.store(0, std::memory_order_release);
}

void LogMgr::writeBanner(const char* text) {
    if (toConsole_)
        logger_->debug(text);
    writeToFile(text);
}

void LogMgr::writeToFile(const std::string& record) {
    if (file_)
        file_->append(record);
}

void LogMgr::printLog(int level, const char* msg, const char* file, const char* func, int line) {
    if (!msg)
        msg = "";
    if (!file)
        file = "";
    if (!func)
        func = "";

    const char* tag = logLevelTag(level);
    if (tag && level >= level_) {
        std::string record = tag;
        // The console and the file take UTF-8 here (see convertUtf8ToAnsi), so the message is
        // escaped into the line as it is, without a converted copy.
        appendLogBody(record, currentLogTime(), loggingThreadId(), file, func, line, msg);
        if (toConsole_)
            writeRecord(logger_, level, record);
        writeToFile(record);
    }

    if (sinkCount_.load(std::memory_order_acquire) == 0)
        return;
    // Threads whose lines went out in one write come here together.
    lockAfterShortSpin(sinkLock_);
    std::lock_guard<std::mutex> lock(sinkLock_, std::adopt_lock);
    for (SdkLogSink* sink : sinks_)
        sink->onLog(level, msg, file, func, line);
}

void LogMgr::addSink(SdkLogSink* sink) {
    if (!sink)
        return;
    std::lock_guard<std::mutex> lock(sinkLock_);
    sinks_.push_back(sink);
    sinkCount_.store(sinks_.size(), std::memory_order_release);
}

void LogMgr::removeSink(SdkLogSink* sink) {
    std::lock_guard<std::mutex> lock(sinkLock_);
    const auto found = std::find(sinks_.begin(), sinks_.end(), sink);
    if (found != sinks_.end())
        sinks_.erase(found);
    sinkCount_.store(sinks_.size(), std::memory_order_release);
}

} // namespace orvo
