#include "logger/LogLineFormat.h"
#include "logger/LogMgr.h"
#include "logger/LogSettings.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "tests/support/ScratchFolder.h"
#include "transport/LogUploader.h"

#include <benchmark/benchmark.h>
#include <easylogging++.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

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
        appendLogBody(line, currentLogTime(), static_cast<long>(gettid()), __FILE__, __func__, __LINE__, text);
        logger->info(line);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EasyloggingDirect)->Threads(1)->Threads(8)->UseRealTime();

namespace {

// Lines a second, in total, of threadCount threads each logging linesPerThread lines at once.
double linesPerSecond(int threadCount, int linesPerThread) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([linesPerThread] {
            for (int uid = 0; uid < linesPerThread; ++uid)
                ORVO_LOG(kLogInfo, kMessageFormat, kChannel, uid);
        });
    for (std::thread& thread : threads)
        thread.join();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return threadCount * linesPerThread / elapsed.count();
}

} // namespace

// The scaling figure: eight threads' total lines a second against one thread's, both measured
// in each iteration; "eight_vs_one" is the ratio (1 or more: the threads do not slow each other
// below one thread's rate).
static void BM_SdkLogEightThreadsVersusOne(benchmark::State& state) {
    constexpr int kLines = 20000;
    startLogMgr(state.range(0) != 0);
    double one = 0;
    double eight = 0;
    for (auto _ : state) {
        one += linesPerSecond(1, kLines);
        eight += linesPerSecond(8, kLines);
    }
    getLogMgr()->removeSink(&gSink);
    releaseLogMgr();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["one_thread_lines_per_s"] = one / iterations;
    state.counters["eight_threads_lines_per_s"] = eight / iterations;
    state.counters["eight_vs_one"] = eight / one;
}
BENCHMARK(BM_SdkLogEightThreadsVersusOne)->ArgName("sink")->Arg(0)->Arg(1)->Iterations(5)->UseRealTime();

namespace {

double nanosSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// One line's cost on the calling thread, from its statement to its line in the file, against a
// bare write(2) of the same bytes to a file of the same folder, both in each iteration:
// "line_vs_write" is the ratio (1 would be a line that costs no more than its write). Arg(1)
// registers the client-log uploader, as a running engine does (its posts are refused at once).
static void BM_LineVersusBareWrite(benchmark::State& state) {
    constexpr int kLines = 2000;
    startLogMgr(false);
    std::unique_ptr<LogUploader> uploader;
    if (state.range(0) != 0) {
        uploader = std::make_unique<LogUploader>("http://127.0.0.1:1/cpp", "guid", "app");
        getLogMgr()->addSink(uploader.get());
    }
    const int bare = open(scratch().file("bare.log").c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The statement's line as the file gets it (its uid has the same number of digits).
    std::string line = logLevelTag(kSdkLogInfo);
    appendLogBody(line, currentLogTime(), static_cast<long>(gettid()), __FILE__, __func__, __LINE__,
                  "[invoke] OrvoEngineImpl::joinChannel channelId=room42 uid=100000");
    line += '\n';
    double lineNanos = 0;
    double writeNanos = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int uid = 100000; uid < 100000 + kLines; ++uid)
            ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::joinChannel channelId=" << kChannel
                                       << " uid=" << uid;
        lineNanos += nanosSince(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLines; ++i)
            benchmark::DoNotOptimize(write(bare, line.data(), line.size()));
        writeNanos += nanosSince(start);
    }
    close(bare);
    if (uploader)
        getLogMgr()->removeSink(uploader.get());
    releaseLogMgr();
    const double lines = static_cast<double>(state.iterations()) * kLines;
    state.counters["line_ns"] = lineNanos / lines;
    state.counters["write_ns"] = writeNanos / lines;
    state.counters["line_vs_write"] = writeNanos > 0 ? lineNanos / writeNanos : 0;
}
BENCHMARK(BM_LineVersusBareWrite)->ArgName("uploader")->Arg(0)->Arg(1)->Iterations(20)->UseRealTime();
