#pragma once

#include "common/JsonValue.h"
#include "common/RefCountedBase.h"
#include "platform/netkit/CommandTask.h"
#include "platform/thread/CallbackTracker.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

typedef void CURL;
typedef void CURLM;
struct curl_slist;

namespace orvo {

// One post or GET handed to HttpTransferClient::postJson.
struct HttpRequestParams {
    JsonValue data;        // the parameters (object) or the raw body (any other scalar)
    int32_t method = 1;    // 1 posts, 0 gets
    JsonValue extra;       // handed back unchanged in the result
    int32_t timeoutSec = 60;  // whole transfer
    int32_t requestType = 0;  // handed back unchanged in the result
};

// What the observer learns at the end of a transfer.
struct HttpTransferResult {
    int32_t requestId = 0;
    int32_t requestType = 0;
    std::string kind;  // the post's tag, "uploadfile" or "download"
    std::string body;  // the response body of a post or upload
    JsonValue extra;   // the post's extra, null for uploads, the local path for downloads
    // What is known of the outcome beside the transfer code: the HTTP status of the server's
    // last response (0 when none came) and libcurl's account of a failed transfer (empty when
    // the transfer succeeded or the post was refused).
    int32_t httpStatus = 0;
    std::string error;
};

class IHttpTransferObserver {
public:
    // Called on a transfer task thread when a transfer ends; transferCode is libcurl's result
    // (0 success) or -1 for a refused post. Must not block; may not release the client.
    virtual void onHttpResult(int transferCode, const HttpTransferResult& result) = 0;
    // Called on the download thread at most once a second: bytes so far and expected bytes.
    virtual void onProgress(uint32_t requestId, double now, double total) = 0;
    virtual ~IHttpTransferObserver() = default;
};

// HTTP(S) transfers over libcurl, run off the caller's thread on three one-thread tasks (posts,
// uploads, downloads), so a long download never delays a post. TLS verification is always on.
//
// Lifetime: reference counted; create() hands out the first reference and the last Release
// deletes the client, which finishes or aborts the running transfers, drops the queued ones
// and joins its tasks. The last reference must not be dropped from an observer callback.
class HttpTransferClient : public RefCountedBase {
public:
    // Fixed for the life of a client. Production uses the defaults; tests point them at their
    // own servers.
    struct Settings {
        Settings();
        std::string caFile;       // PEM bundle trusted instead of the system's; empty: system
        std::string dnsResolver;  // host[:port] of the HTTP-DNS service
        std::string dnsDomain;    // the host name the HTTP-DNS service is asked about
        // Any transfer slower than lowSpeedBytes per second for stallSec fails (code 28).
        long lowSpeedBytes = 1;
        long stallSec = 60;
        // The answer of a post or upload is kept in memory up to this size; a longer one fails
        // the transfer (code 23) with an empty body.
        size_t maxAnswerBytes = 4u * 1024 * 1024;
        // Redirects a download follows; from an https URL only to https ones.
        long maxRedirects = 5;
        std::function<int64_t()> wallClockMicros;  // microseconds since 1970
        // Makes each transfer's libcurl handle (null: the transfer cannot start).
        std::function<CURL*()> makeHandle;
    };

    static HttpTransferClient* create();
    static HttpTransferClient* create(Settings settings);

    // Any thread. Once it returns, no callback to the former observer is running (unless the
    // call is made from inside that callback).
    virtual void setObserver(IHttpTransferObserver* observer);
    // Any thread, never blocks: queues one post or GET (see HttpRequestParams). Returns 0.
    virtual int postJson(uint32_t requestId, std::string tag, const std::string& url,
                         const HttpRequestParams& params, int jsonHeader);
    // Makes the parameters of a post on the post thread, for a caller whose body is costly to
    // make (false: the post is refused with -1 and "wrong data").
    using ParamsMaker = std::function<bool(HttpRequestParams& params)>;
    // Any thread, never blocks: queues a post like postJson, whose parameters `make` fills in
    // on the post thread right before it runs. Returns 0.
    int postJsonMadeLater(uint32_t requestId, std::string tag, const std::string& url,
                          ParamsMaker make, int jsonHeader);
    // Caller's thread, may block up to 30 s on the HTTP-DNS service. Learns the address of the
    // configured domain (cached for 3/4 of its time to live) and pins url's host to it for the
    // transfers of this client; url itself keeps its host name, so TLS checks the certificate
    // against it. url is never changed.
    virtual void httpDnsResolve(std::string& url);
    // Any thread, never blocks: queues a multipart upload of the file (part "wav_file") and
    // one text part per field. Every upload is answered once. Returns 0.
    virtual int uploadFile(uint32_t requestId, const std::string& url,
                           const std::string& filePath, const JsonObject& fields);
    // Caller's thread, may block up to 30 s asking the server for the file's time and length;
    // then queues the download, which resumes a partial local file when the server's file is
    // unchanged (see the metadata file localPath + "config"). A file that would grow beyond
    // maxBytes fails the download (code 23 or 63) and is removed with its metadata; a local
    // file that cannot be opened fails it with 23. Every download is answered once. Returns 0.
    virtual int downloadFile(uint32_t requestId, uint32_t requestType, const std::string& url,
                             const std::string& localPath,
                             uint64_t maxBytes = kDefaultMaxDownloadBytes);

    static constexpr uint64_t kDefaultMaxDownloadBytes = 256ull * 1024 * 1024;
    // Any thread, never blocks: the downloads and uploads with this id queued or running now
    // are aborted (a running one is woken for it at once); a cancel lapses once none of them
    // is left, so it never reaches a later transfer that reuses the id.
    virtual int addRequestId(uint32_t requestId);

protected:
    explicit HttpTransferClient(Settings settings);
    ~HttpTransferClient() override;

private:
    enum class JobKind { kPost, kUpload, kDownload };
    struct DownloadJob;
    struct ProgressContext;
    struct ServerFileInfo;

    void runPost(uint32_t requestId, const std::string& tag, const std::string& url,
                 const HttpRequestParams& params, int jsonHeader);
    void runUpload(uint32_t requestId, const std::string& url, const std::string& filePath,
                   const JsonObject& fields);
    void runDownload(const DownloadJob& job);
    bool queryServerFile(const std::string& url, ServerFileInfo& info);

    // Options every transfer shares: URL, TLS verification and trust, pinned address, no
    // signals. The pin list must outlive the transfer.
    void applyCommonOptions(CURL* curl, const std::string& url, curl_slist** pins) const;
    static int onTransferInfo(void* context, int64_t downloadTotal, int64_t downloadNow,
                              int64_t uploadTotal, int64_t uploadNow);
    bool takeCancel(uint32_t requestId);
    void beginTransfer(uint32_t requestId);
    // Ends an upload or download however it went (its cancel lapses unless another transfer
    // with its id is left), then reports it.
    void endTransfer(int code, HttpTransferResult result);
    bool takeActivePost(uint32_t requestId);
    // Performs the transfer, noting its HTTP status and failure text in result.
    int perform(CURL* curl, uint32_t requestId, HttpTransferResult& result);
    // Runs the transfer on a multi handle of its own that a cancel of its id or the client's
    // release wakes, so the progress call that aborts it comes at once; returns libcurl's code.
    int performWakeably(CURL* curl, uint32_t requestId);
    // Reports a transfer's end; a failure without a text gets libcurl's text for its code.
    void notifyResult(int code, HttpTransferResult result);
    void notifyProgress(uint32_t requestId, double now, double total);
    IHttpTransferObserver* enterObserver();
    void leaveObserver();
    int64_t nowSeconds() const;

    const Settings settings_;
    std::atomic<bool> closing_{false};

    std::mutex observerLock_;
    CallbackTracker observerCalls_;
    IHttpTransferObserver* observer_ = nullptr;

    mutable std::mutex dnsLock_;
    std::string cachedAddress_;
    int32_t addressTtl_ = 0;
    int64_t lastRefreshSec_ = 0;
    std::set<std::string> pinnedHosts_;

    std::mutex idLock_;
    std::vector<uint32_t> activePostIds_;
    // Uploads and downloads queued or running, one entry each.
    std::vector<uint32_t> transferIds_;
    std::vector<uint32_t> cancelIds_;
    // The transfers performing now, with the multi handle that wakes each.
    struct Performing {
        uint32_t requestId;
        CURLM* multi;
    };
    std::vector<Performing> performing_;

    CommandTask postTask_{"http_post"};
    CommandTask uploadTask_{"http_upload"};
    CommandTask downloadTask_{"http_download"};
};

} // namespace orvo
