#include "transport/LogUploader.h"

#include "common/BoundedText.h"
#include "common/GzipCompress.h"
#include "transport/LogBatchWriter.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace orvo {

namespace {

constexpr int kLowestUploadedLevel = 2;
constexpr char kBatchTag[] = "cpp";

} // namespace

LogUploader::LogUploader(const std::string& uploadUrl, std::string guid, std::string appId)
    : transferClient_(RefPtr<HttpTransferClient>::adopt(HttpTransferClient::create())),
      uploadUrl_(uploadUrl),
      guid_(std::move(guid)),
      appId_(std::move(appId)) {
    records_.reserve(kBatchRecords);
    transferClient_->setObserver(this);
}

LogUploader::~LogUploader() {
    // The engine flushes right before deleting: a service that answers gets that last batch.
    // One that does not must not hold the release for the post time-out: the client's
    // release aborts what is still in flight, and its answers no longer reach this uploader.
    {
        std::unique_lock<std::mutex> lock(postLock_);
        postsDone_.wait_for(lock, std::chrono::milliseconds(kFinalPostsGraceMs),
                            [this] { return postsInFlight_ == 0; });
    }
    transferClient_->setObserver(nullptr);
}

void LogUploader::onLog(int level, const char* msg, const char* file, const char*, int line) {
    if (level < kLowestUploadedLevel)
        return;
    char timestamp[kTimeMsTextSize];
    currentTimeMsText(timestamp);

    size_t stored = 0;
    {
        std::lock_guard<std::mutex> lock(recordLock_);
        // Filled where it is kept, so only the texts' bytes are written, not the whole record
        // once more by a copy.
        LogUploadRecord& record = records_.emplace_back();
        std::memcpy(record.timestamp, timestamp, sizeof(record.timestamp));
        record.level = level;
        // Cut at a character boundary: the batch is JSON, whose text must stay valid UTF-8.
        copyBoundedText(record.msg, sizeof(record.msg), msg);
        copyBoundedText(record.file, sizeof(record.file), file);
        record.line = line;
        stored = records_.size();
    }
    if (stored >= kBatchRecords)
        flush();
}

void LogUploader::flush() {
    std::vector<LogUploadRecord> drained;
    {
        std::lock_guard<std::mutex> lock(recordLock_);
        drained.swap(records_);
        records_.reserve(kBatchRecords);
    }
    if (drained.empty())
        return;
    {
        // While the service does not answer, batches would pile up behind the one post
        // thread without end: beyond the cap they are dropped, as a failed post would be.
        std::lock_guard<std::mutex> lock(postLock_);
        if (postsInFlight_ >= kMaxPostsInFlight)
            return;
    }

    // The batch is written and compressed on the post thread: the logging thread that stored
    // the 20th record only hands the records over.
    auto makeBatch = [guid = guid_, appId = appId_,
                      records = std::move(drained)](HttpRequestParams& params) {
        LogBatchWriter batch(guid, appId);
        for (const LogUploadRecord& record : records)
            batch.append(record);
        std::string compressed;
        if (gzipCompress(batch.text(), compressed) != 0)
            return false;
        params.data = JsonValue(std::move(compressed));
        params.method = 1;
        params.timeoutSec = kPostTimeoutSec;
        params.requestType = 0;
        return true;
    };
    std::lock_guard<std::mutex> lock(postLock_);
    ++postsInFlight_;
    transferClient_->postJsonMadeLater(nextBatchId_++, kBatchTag, uploadUrl_,
                                       std::move(makeBatch), 0);
}

void LogUploader::onHttpResult(int, const HttpTransferResult&) {
    std::lock_guard<std::mutex> lock(postLock_);
    --postsInFlight_;
    postsDone_.notify_all();
}

void LogUploader::onProgress(uint32_t, double, double) {}

} // namespace orvo
