#pragma once

#include "common/RefPtr.h"
#include "logger/LogMgr.h"
#include "transport/HttpTransferClient.h"
#include "transport/LogUploadRecord.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvo {

// The log sink that sends the client's messages of level 2 and above to the client-log
// service: every 20 records, and on an explicit flush, the stored records become one
// gzip-compressed batch of JSON lines posted through the uploader's own transfer client, which
// also writes and compresses the batch on its post thread.
// Answers are ignored; nothing is retried; while kMaxPostsInFlight batches wait for their
// answers, further batches are dropped.
//
// Lifetime: the owner removes it from the log manager before deleting it. Deleting discards
// records not yet flushed, gives the batches already posted kFinalPostsGraceMs to be answered
// and aborts the rest, so a service that does not answer cannot hold a release.
class LogUploader : public SdkLogSink, public IHttpTransferObserver {
public:
    static constexpr uint32_t kBatchRecords = 20;
    static constexpr int32_t kPostTimeoutSec = 15;
    // Batches posted and not yet answered; a flush beyond them drops its records.
    static constexpr uint32_t kMaxPostsInFlight = 16;
    // How long deleting waits for the batches in flight before it aborts them.
    static constexpr int kFinalPostsGraceMs = 1000;

    // Any thread. uploadUrl receives the batches; guid and appId go into every record.
    LogUploader(const std::string& uploadUrl, std::string guid, std::string appId);
    // Any thread but a sink's onLog; blocks up to kFinalPostsGraceMs, then for the abort.
    ~LogUploader() override;

    // Any logging thread, under the log manager's sink lock. Never logs and never blocks on
    // the network; the 20th stored record flushes.
    void onLog(int level, const char* msg, const char* file, const char* func, int line) override;
    // Any thread, never blocks on the batch: queues the records stored so far as one batch;
    // nothing when there are none. Never logs.
    void flush();

    // The transfer client's post thread; the answers are ignored.
    void onHttpResult(int transferCode, const HttpTransferResult& result) override;
    void onProgress(uint32_t requestId, double now, double total) override;

private:
    RefPtr<HttpTransferClient> transferClient_;
    const std::string uploadUrl_;
    const std::string guid_;
    const std::string appId_;

    std::mutex recordLock_;
    std::vector<LogUploadRecord> records_;

    // Keeps batch ids in the order the posts are queued.
    std::mutex postLock_;
    uint32_t nextBatchId_ = 0;
    std::condition_variable postsDone_;
    uint32_t postsInFlight_ = 0;
};

} // namespace orvo
