#include "logger/LogLineFormat.h"
#include "logger/LogMgr.h"
#include "logger/LogSettings.h"
#include "logger/SdkLog.h"
#include "tests/support/ScratchFolder.h"

#include <benchmark/benchmark.h>
#include <easylogging++.h>

#include <atomic>
#include <cstdio>
#include <unistd.h>

using namespace orvo;

namespace {

// Both writers roll their file at this size, which also bounds the disk the run uses.
constexpr uint32_t kFileLimit = 64 * 1024 * 1024;
constexpr char kMessageFormat[] = "[invoke] OrvoEngineImpl::joinChannel channelId=%s uid=%d";
constexpr char kChannel[] = "room42";

const ScratchFolder& scratch() {
    static const ScratchFolder folder("orvo_bench_log");
    return folder;
}

class CountingSink : public SdkLogSink {
public:
    void onLog(int, const char*, const char*, const char*, int) override {
        count_.fetch_add(1, std::memory_order_relaxed);
    }

private:
    std::atomic<long> count_{0};
};

CountingSink gSink;

// A fresh manager writing only to a file of its own, every level written.
void startLogMgr(bool withSink) {
    releaseLogMgr();
    setLoggerMask(LogMgr::kFileBit);
    setLogFilePath(scratch().file("sdk.log").c_str());
    setLogFileSize(kFileLimit);
    setLogLevel(kSdkLogTrace);
    if (withSink)
        getLogMgr()->addSink(&gSink);
}

el::Logger* directLogger() {
    static el::Logger* logger = [] {
        el::Configurations config;
        config.setToDefault();
        config.setGlobally(el::ConfigurationType::Format, "%msg");
        config.setGlobally(el::ConfigurationType::ToStandardOutput, "0");
        config.setGlobally(el::ConfigurationType::ToFile, "1");
        config.setGlobally(el::ConfigurationType::Filename, scratch().file("direct.log"));
        config.setGlobally(el::ConfigurationType::MaxLogFileSize, std::to_string(kFileLimit));
        return el::Loggers::reconfigureLogger("bench_direct", config);
    }();
    return logger;
}

} // namespace

// One info line through the front end; Arg(1) adds a sink.
static void BM_SdkLog(benchmark::State& state) {
    if (state.thread_index() == 0)
        startLogMgr(state.range(0) != 0);
    int uid = 0;
    for (auto _ : state)
        ORVO_LOG(kLogInfo, kMessageFormat, kChannel, ++uid);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        getLogMgr()->removeSink(&gSink);
        releaseLogMgr();
    }
}
BENCHMARK(BM_SdkLog)->ArgName("sink")->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime();

// The same line, formatted the same way, handed straight to an easylogging++ logger.
static void BM_EasyloggingDirect(benchmark::State& state) {
    el::Logger* logger = directLogger();
    int uid = 0;
    for (auto _ : state) {
        char text[512];
        std::snprintf(text, sizeof(text), kMessageFormat, kChannel, ++uid);
        std::string line = logLevelTag(kSdkLogInfo);
        line += formatLogBody(formatLogTime(), static_cast<long>(gettid()), __FILE__, __func__, __LINE__, text);
        logger->info(line);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EasyloggingDirect)->Threads(1)->Threads(8)->UseRealTime();
