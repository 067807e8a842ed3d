/*
 * Measures the cost and the compression ratio of turning log records into one gzip-compressed
 * batch, with no network involved. A pool of 4096 synthetic records is built before the timed
 * loop, so only filling the batch and compressing it are timed. Each iteration copies the next
 * stretch of the pool into a new batch, and running totals of raw and compressed bytes become the
 * reported counters.
 */
#include "common/GzipCompress.h"
#include "transport/LogBatchWriter.h"
#include "transport/LogUploadRecord.h"
#include "transport/LogUploader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace orvo;

namespace {

// Lines shaped like what the channel, the transport and the media engine write at level 2+.
std::vector<LogUploadRecord> realisticRecords(size_t count) {
    static const char* const kFormats[] = {
        "cid:room-%u uid:user-%u [logAddEnd]onRecvNotify event:onPublish stream:%08x "
        "type:video sourceId:camera-0 cid:room-%u uid:user-%u",
        "cid:room-%u uid:user-%u [logAddEnd]subscribe failed result:%u reason:\"timeout\" "
        "retry in 2000 ms cid:room-%u uid:user-%u",
        "UdpMessageSession::onTimer rtt:%u ms lost:%u window:%u resend:%u",
        "OnApiResult /ClientAPI/v3/getconfig status:-504 reason:Gateway Timeout attempts:%u "
        "request:%u elapsed:%u ms",
        "[avcore] ice state changed connection:user-%u:video:%u state:%u\tpeer:127.0.0.%u",
    };
    static const char* const kFiles[] = {"room/OrvoChannelImpl.cpp", "transport/UdpMessageSession.cpp",
                                         "transport/UdpClientMgr.cpp", "avcore/src/ice/IceAgent.cpp"};
    // The fixed seed gives the same texts, levels and line numbers on each run, which keeps the
    // ratios comparable; only the timestamps follow the clock.
    std::mt19937 random(42);
    std::vector<LogUploadRecord> records(count);
    for (size_t i = 0; i < count; ++i) {
        LogUploadRecord& record = records[i];
        const unsigned a = random() % 10000, b = random() % 500, c = random(), d = random() % 255;
        const size_t kind = random() % (sizeof(kFormats) / sizeof(kFormats[0]));
        // All formats share one argument list: each takes as many leading values as it has
        // conversions and the rest are ignored, so a new format may hold at most six, all for
        // unsigned values.
        std::snprintf(record.msg, sizeof(record.msg), kFormats[kind], a, b, c, a, b, d);
        std::snprintf(record.file, sizeof(record.file), "%s", kFiles[kind % 4]);
        currentTimeMsText(record.timestamp);
        record.level = 2 + static_cast<int32_t>(random() % 3);
        record.line = static_cast<int32_t>(100 + random() % 3000);
    }
    return records;
}

} // namespace

// What one flush does before posting: the JSON lines of a batch, then gzip.
static void BM_BatchBuildAndGzip(benchmark::State& state) {
    const auto records = realisticRecords(4096);
    const size_t perBatch = static_cast<size_t>(state.range(0));
    // Carries over between batches: with 100 records a batch, the second starts at index 100, and
    // the pool repeats after 4096.
    size_t next = 0;
    size_t rawBytes = 0;
    size_t compressedBytes = 0;
    for (auto _ : state) {
        LogBatchWriter batch("7f4c8e0a-33b1-4d6e-9a51-0c2f6b1d9e77", "app-0123456789abcdef");
        for (size_t i = 0; i < perBatch; ++i)
            batch.append(records[next++ % records.size()]);
        std::string compressed;
        gzipCompress(batch.text(), compressed);
        rawBytes += batch.text().size();
        compressedBytes += compressed.size();
        benchmark::DoNotOptimize(compressed.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * perBatch));
    state.SetBytesProcessed(static_cast<int64_t>(rawBytes));
    // For example, 40960 raw bytes in 8192 compressed ones give 5.
    state.counters["ratio"] = compressedBytes ? double(rawBytes) / double(compressedBytes) : 0.0;
    state.counters["batch_bytes"] = double(rawBytes) / double(state.iterations());
}
BENCHMARK(BM_BatchBuildAndGzip)->Arg(1)->Arg(LogUploader::kBatchRecords)->Arg(100);
