/*
 * Runs JSON posts, form uploads and resumable file downloads through libcurl on three task queues
 * and reports outcomes to one observer. A public call notes the request id and queues a job; the
 * job sets up a handle, goes through perform() and ends in endTransfer(), or in notifyResult() for
 * posts. Cancels and shutdown reach a running transfer by waking its multi handle, after which
 * onTransferInfo() aborts it. The id lists and running transfers share idLock_, the observer has
 * observerLock_, and the resolved address has dnsLock_. httpDnsResolve() must run before a
 * transfer that is to use the address it finds.
 */
#include "transport/HttpTransferClient.h"

#include "common/BuiltInEndpoints.h"
#include "common/OrderedJsonWriter.h"
#include "common/RapidJsonReader.h"
#include "common/TextEncoding.h"

#include <curl/curl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <type_traits>

namespace orvo {

// curl_easy_setopt takes callbacks as variadic arguments, so a differing parameter type in
// onTransferInfo would not be reported by the compiler.
static_assert(std::is_same_v<curl_off_t, int64_t>, "progress callback declared with int64_t");

namespace {

constexpr const char* kDnsQueryPath = "/v1/httpdns/clouddns?ws_domain=";
constexpr long kDnsTimeoutSec = 30;
constexpr long kConnectTimeoutSec = 30;
constexpr long kFileQueryTimeoutSec = 30;
constexpr long kFirstFinalStatus = 200;
// Between wake-ups libcurl is called at least this often, as its blocking perform does.
constexpr int kPollMs = 1000;

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;
using CurlMime = std::unique_ptr<curl_mime, decltype(&curl_mime_free)>;
using CurlMulti = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;

// The handle may be null when makeHandle gives none, so callers must test it before use.
CurlHandle newHandle(const HttpTransferClient::Settings& settings) {
    return CurlHandle(settings.makeHandle(), &curl_easy_cleanup);
}

// A text that a server may fill only up to `limit` bytes.
struct BoundedText {
    std::string text;
    size_t limit;
};

size_t curlWriteToBoundedText(char* data, size_t size, size_t count, void* target) {
    auto* bounded = static_cast<BoundedText*>(target);
    // The text grows only through this check, so it stays within the limit and the subtraction
    // cannot wrap. With a limit of 10 and 8 bytes held, a chunk of 3 is refused whole, since only
    // 2 fit.
    if (!data || !bounded || size * count > bounded->limit - bounded->text.size())
        return 0;  // libcurl ends the transfer with a write error
    bounded->text.append(data, size * count);
    return size * count;
}

// The open download file and how far it may grow.
struct BoundedFile {
    FILE* file;
    uint64_t size;  // bytes in the file, the resumed part included
    uint64_t limit;
    bool overflowed = false;
};

size_t curlWriteToFile(char* data, size_t size, size_t count, void* target) {
    auto* bounded = static_cast<BoundedFile*>(target);
    // A resumed file may already be past the bound.
    if (bounded->size > bounded->limit || size * count > bounded->limit - bounded->size) {
        // Tells runDownload() that the write error came from the bound and not from the disk; only
        // the former deletes the file.
        bounded->overflowed = true;
        return 0;
    }
    // fwrite counts items, so the product gives bytes. A short write returns less than libcurl
    // offered, and that ends the transfer.
    const size_t written = std::fwrite(data, size, count, bounded->file) * size;
    bounded->size += written;
    return written;
}

// The file calls here take the local 8-bit encoding, while paths come in as UTF-8. Every path
// needs this before it is opened, measured or removed.
std::string toLocalPath(const std::string& utf8Path) {
    return convertUtf8ToAnsi(utf8Path.c_str());
}

int64_t realWallClockMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The host and port of an http(s) URL; false for any other form.
bool urlHostAndPort(const std::string& url, std::string& host, int& port) {
    const size_t slashes = url.find("//");
    if (slashes == std::string::npos)
        return false;
    // The scheme keeps its colon, as the comparisons with "http:" and "https:" below expect.
    const std::string scheme = url.substr(0, slashes);
    const size_t start = slashes + 2;
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
    // User information ends at the last '@' and is no part of the host: "u@h:8443" gives host "h"
    // and port 8443.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    // A bracketed IPv6 literal is refused, because the search for the port's colon would stop
    // inside it.
    if (authority.empty() || authority[0] == '[')
        return false;
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (host.empty())
        return false;
    if (colon == std::string::npos) {
        if (scheme == "http:")
            port = 80;
        else if (scheme == "https:")
            port = 443;
        else
            return false;
        return true;
    }
    // At most five digits reach stoi, so it can neither throw nor overflow; 99999 is then turned
    // away by the range check. The host may already be set when false is returned.
    const std::string digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    port = std::stoi(digits);
    return port > 0 && port < 65536;
}

// The address as CURLOPT_RESOLVE takes it, or empty when it is not a numeric address: it comes
// from the network and must not smuggle further entries into the list.
std::string resolveAddressText(const std::string& address) {
    // Sixteen bytes hold the larger, IPv6, form. The parsed bytes are not used; only whether
    // parsing succeeds matters.
    unsigned char buffer[16];
    if (inet_pton(AF_INET, address.c_str(), buffer) == 1)
        return address;
    // An IPv6 address has colons of its own, so the brackets keep it apart from the host and port
    // fields of the entry.
    if (inet_pton(AF_INET6, address.c_str(), buffer) == 1)
        return "[" + address + "]";
    return std::string();
}

// Copies the named member of an object value into out; false when there is none.
bool memberOf(const JsonValue& object, const std::string& name, JsonValue& out) {
    if (!object.is(kJsonObject))
        return false;
    // Held in a local so that the iterator found below stays valid until the value is copied.
    const JsonObject members = object.asObject();
    const auto found = members.find(name);
    if (found == members.end())
        return false;
    out = found->second;
    return true;
}

// Removes one id from ids; false when it is not there.
bool takeId(std::vector<uint32_t>& ids, uint32_t id) {
    auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end())
        return false;
    ids.erase(found);
    return true;
}

// Objects and arrays go out as JSON text, since they have no single scalar text to put after the
// "=".
std::string paramValueText(const JsonValue& value) {
    if (value.is(kJsonObject) || value.is(kJsonArray))
        return jsonText(value);
    return value.asString();
}

} // namespace

// The client gets every easy handle from makeHandle and every time reading from wallClockMicros,
// so replacing these two changes all its transfers and its address expiry.
HttpTransferClient::Settings::Settings()
    : dnsResolver(httpDnsResolver()),
      dnsDomain(speechServiceHost()),
      wallClockMicros(&realWallClockMicros),
      makeHandle([] { return curl_easy_init(); }) {}

// What downloadFile() has worked out about the local and the server's file. It is copied into the
// queued task, so runDownload() does not read the metadata again.
struct HttpTransferClient::DownloadJob {
    uint32_t requestId = 0;
    uint32_t requestType = 0;
    std::string url;
    std::string localPath;
    // Bytes already in the local file; the transfer asks for what follows them.
    uint64_t resumeFrom = 0;
    // The length of the whole file, resumed part included, or 0 when the server gave no usable
    // length.
    uint64_t total = 0;
    uint64_t maxBytes = 0;
    bool complete = false;  // the local file already holds the server's whole file
};

// Lives on the stack of the run method while libcurl holds a bare pointer to it, so it must
// outlast perform().
struct HttpTransferClient::ProgressContext {
    HttpTransferClient* client = nullptr;
    JobKind kind = JobKind::kPost;
    uint32_t requestId = 0;
    uint64_t resumeFrom = 0;
    double total = 0;
    // Starting at 0 lets the first progress call of a download report at once.
    int64_t lastReportSec = 0;
};

// What a header-only query learned. downloadFile() stores both values as metadata and compares
// them at the next attempt to tell whether the server's file has changed.
struct HttpTransferClient::ServerFileInfo {
    int64_t modifiedSec = 0;  // 0 when unknown
    double length = -1;       // -1 when unknown
};

HttpTransferClient* HttpTransferClient::create() {
    return create(Settings());
}

// Nothing here keeps the pointer, so the client belongs to the caller.
HttpTransferClient* HttpTransferClient::create(Settings settings) {
    return new HttpTransferClient(std::move(settings));
}

HttpTransferClient::HttpTransferClient(Settings settings) : settings_(std::move(settings)) {
    // Must come before the tasks start, because their jobs create libcurl handles.
    curl_global_init(CURL_GLOBAL_ALL);
    postTask_.start();
    uploadTask_.start();
    downloadTask_.start();
}

HttpTransferClient::~HttpTransferClient() {
    // Running transfers are woken to abort in their progress call; posts still queued or running
    // report nothing. A job a worker takes up after this, before its task stops, is dropped
    // like the queued ones.
    closing_ = true;
    {
        std::lock_guard<std::mutex> lock(idLock_);
        // With its id gone, a post finds nothing in takeActivePost() and so stays silent.
        activePostIds_.clear();
        // Without the wake-up a transfer could sit in its poll for up to kPollMs before it notices
        // closing_.
        for (const Performing& transfer : performing_)
            curl_multi_wakeup(transfer.multi);
    }
    // The tasks must have stopped before libcurl's global state is released, as their jobs still
    // use it.
    downloadTask_.stop();
    uploadTask_.stop();
    postTask_.stop();
    curl_global_cleanup();
}

void HttpTransferClient::setObserver(IHttpTransferObserver* observer) {
    {
        std::lock_guard<std::mutex> lock(observerLock_);
        observer_ = observer;
    }
    // Waits after the swap and outside the lock: calls that begin from now on see the new
    // observer, and a lock held here would block every enterObserver() during the wait.
    observerCalls_.waitIdle(this);
}

// Each non-null return must be matched by leaveObserver(), or the count that setObserver() waits
// on stays open.
IHttpTransferObserver* HttpTransferClient::enterObserver() {
    std::lock_guard<std::mutex> lock(observerLock_);
    if (!observer_)
        return nullptr;
    // Counted under the same lock as the pointer is read. Otherwise setObserver() could swap the
    // observer and finish waiting between the two steps, while this call still goes to the old
    // one.
    observerCalls_.begin(this);
    return observer_;
}

void HttpTransferClient::leaveObserver() {
    observerCalls_.end(this);
}

// Runs a configured handle and fills in the status and error text. The status is set on failure
// too, so a refused download can still report the server's 404.
int HttpTransferClient::perform(CURL* curl, uint32_t requestId, HttpTransferResult& result) {
    // Starts empty, so if libcurl writes no detail, notifyResult() can put the general text for
    // the code in its place.
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const int code = performWakeably(curl, requestId);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // An interim answer (100 Continue to an upload) is no answer.
    result.httpStatus = status >= kFirstFinalStatus ? static_cast<int32_t>(status) : 0;
    if (code != CURLE_OK)
        result.error = error;
    // The buffer is on this stack frame while the handle lives on in the caller, so it must be
    // detached before returning.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    return code;
}

// Drives a single transfer with a multi handle of its own, because curl_easy_perform cannot be
// woken from another thread. It blocks until the transfer ends, as that call would.
int HttpTransferClient::performWakeably(CURL* curl, uint32_t requestId) {
    // A multi handle that fails gives the codes libcurl's own blocking perform gives.
    CurlMulti multi(curl_multi_init(), &curl_multi_cleanup);
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    const CURLMcode added = curl_multi_add_handle(multi.get(), curl);
    if (added != CURLM_OK)
        return added == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
    {
        std::lock_guard<std::mutex> lock(idLock_);
        // From here on addRequestId() and the destructor can wake this transfer. A cancel that
        // came earlier is not lost, because its id waits in cancelIds_ for the first progress
        // call.
        performing_.push_back({requestId, multi.get()});
    }
    // A wake-up that comes while libcurl works is kept for the next poll, so none is lost.
    int running = 1;
    CURLMcode state = curl_multi_perform(multi.get(), &running);
    while (state == CURLM_OK && running > 0) {
        // Returns on socket activity, on a wake-up or after kPollMs. The perform that follows
        // gives libcurl the chance to call onTransferInfo(), where cancels take effect.
        state = curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
        if (state == CURLM_OK)
            state = curl_multi_perform(multi.get(), &running);
    }
    {
        // Must happen before the multi handle is destroyed. Wakers walk this list under the same
        // lock, so they cannot touch a handle that is already gone.
        std::lock_guard<std::mutex> lock(idLock_);
        performing_.erase(std::find_if(performing_.begin(), performing_.end(),
                                       [&](const Performing& p) { return p.multi == multi.get(); }));
    }
    // Only a first guess from the state of the multi handle. The transfer's own result, if libcurl
    // has posted one, replaces it below.
    int code = state == CURLM_OK              ? CURLE_OK
               : state == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY
                                              : CURLE_BAD_FUNCTION_ARGUMENT;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            code = message->data.result;
    // Detaches the easy handle, which the caller still owns and which perform() still asks for the
    // response code.
    curl_multi_remove_handle(multi.get(), curl);
    return code;
}

void HttpTransferClient::notifyResult(int code, HttpTransferResult result) {
    // Only positive codes are libcurl's. The -1 of a refused post has no libcurl text, so its
    // error stays as it is.
    if (code > 0 && result.error.empty())
        result.error = curl_easy_strerror(static_cast<CURLcode>(code));
    if (IHttpTransferObserver* observer = enterObserver()) {
        observer->onHttpResult(code, result);
        leaveObserver();
    }
}

void HttpTransferClient::notifyProgress(uint32_t requestId, double now, double total) {
    if (IHttpTransferObserver* observer = enterObserver()) {
        observer->onProgress(requestId, now, total);
        leaveObserver();
    }
}

int64_t HttpTransferClient::nowSeconds() const {
    return settings_.wallClockMicros() / 1000000;
}

// Taking the id is the right to report: each queued post id can be taken once, and after the
// destructor has cleared the list no post can report.
bool HttpTransferClient::takeActivePost(uint32_t requestId) {
    std::lock_guard<std::mutex> lock(idLock_);
    return takeId(activePostIds_, requestId);
}

bool HttpTransferClient::takeCancel(uint32_t requestId) {
    std::lock_guard<std::mutex> lock(idLock_);
    return takeId(cancelIds_, requestId);
}

// Cancels a queued or running upload or download. Posts are not in transferIds_, so they cannot be
// cancelled this way. The return value is 0 whether or not the id was found.
int HttpTransferClient::addRequestId(uint32_t requestId) {
    std::lock_guard<std::mutex> lock(idLock_);
    // A cancel for a transfer that has ended, or not begun, would abort a later one.
    if (std::find(transferIds_.begin(), transferIds_.end(), requestId) == transferIds_.end())
        return 0;
    // Kept once however often it is asked for, so repeated cancels abort one transfer and not also
    // another with the same id.
    if (std::find(cancelIds_.begin(), cancelIds_.end(), requestId) == cancelIds_.end())
        cancelIds_.push_back(requestId);
    // The id is in cancelIds_ before the wake-up, so the progress call this sets off finds it. The
    // lock held here keeps the multi handles alive.
    for (const Performing& transfer : performing_)
        if (transfer.requestId == requestId)
            curl_multi_wakeup(transfer.multi);
    return 0;
}

// Called before the job is queued, so that a transfer still waiting its turn can already be
// cancelled.
void HttpTransferClient::beginTransfer(uint32_t requestId) {
    std::lock_guard<std::mutex> lock(idLock_);
    transferIds_.push_back(requestId);
}

// Closes an upload or download. The id goes before the observer is told, so a callback may start a
// new transfer with the same id without inheriting anything from this one.
void HttpTransferClient::endTransfer(int code, HttpTransferResult result) {
    const uint32_t requestId = static_cast<uint32_t>(result.requestId);
    {
        std::lock_guard<std::mutex> lock(idLock_);
        takeId(transferIds_, requestId);
        // An unused cancel is dropped only when no other transfer has this id. If id 7 was started
        // twice and one ends, the other 7 is still listed and its cancel stays.
        if (std::find(transferIds_.begin(), transferIds_.end(), requestId) == transferIds_.end())
            takeId(cancelIds_, requestId);
    }
    // Outside idLock_, because the observer may call back into methods that take it.
    notifyResult(code, std::move(result));
}

// The caller owns the list put into pins and must keep it until the transfer is over, since
// libcurl stores the pointer and not a copy.
void HttpTransferClient::applyCommonOptions(CURL* curl, const std::string& url,
                                            curl_slist** pins) const {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Transfers run on task threads, where libcurl must not use signals for its time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.caFile.c_str());
    // A server that stops sending or reading must not hold a task thread for ever.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, settings_.lowSpeedBytes);
    // A transfer slower than lowSpeedBytes per second for stallSec seconds in a row ends with a
    // time-out error.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, settings_.stallSec);
    // Bounds the transfers that follow redirects; TLS is never given up along the way.
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, settings_.maxRedirects);
    // These limits matter to downloads only, as runDownload() alone turns on following redirects.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR,
                     url.compare(0, 8, "https://") == 0 ? "https" : "http,https");

    std::string host;
    int port = 0;
    if (!urlHostAndPort(url, host, port))
        return;
    std::string address;
    {
        // The address is copied under the lock and used after it, so a refresh in httpDnsResolve()
        // cannot change it halfway. Hosts that method has not registered go through ordinary name
        // lookup.
        std::lock_guard<std::mutex> lock(dnsLock_);
        if (pinnedHosts_.count(host))
            address = cachedAddress_;
    }
    if (address.empty())
        return;
    // Host h, port 443 and address A give "h:443:A". The URL keeps its host name, so the
    // certificate is still checked against that name and not the address.
    const std::string entry = host + ":" + std::to_string(port) + ":" + address;
    *pins = curl_slist_append(*pins, entry.c_str());
    if (*pins)
        curl_easy_setopt(curl, CURLOPT_RESOLVE, *pins);
}

// libcurl calls this on the thread that runs the transfer. A non-zero return aborts it, and
// perform() then returns an error code.
int HttpTransferClient::onTransferInfo(void* context, int64_t, int64_t downloadNow, int64_t,
                                       int64_t) {
    auto* progress = static_cast<ProgressContext*>(context);
    HttpTransferClient* client = progress->client;
    if (client->closing_)
        return 1;
    if (progress->kind == JobKind::kPost)
        return 0;
    // Takes the id out of the list, so one cancel stops one transfer.
    if (client->takeCancel(progress->requestId))
        return 1;
    if (progress->kind != JobKind::kDownload)
        return 0;
    const int64_t second = client->nowSeconds();
    // Downloads report at most once for each second of the clock, however often libcurl calls.
    if (second > progress->lastReportSec) {
        progress->lastReportSec = second;
        // libcurl counts only the bytes of this transfer, while the total is for the whole file. A
        // download resumed at 400 that has received 100 more reports 500.
        client->notifyProgress(progress->requestId,
                               static_cast<double>(progress->resumeFrom + downloadNow),
                               progress->total);
    }
    return 0;
}

// Returns at once with 0; success or failure comes through the observer. The arguments are copied
// into the task, so the caller need not keep them.
int HttpTransferClient::postJson(uint32_t requestId, std::string tag, const std::string& url,
                                 const HttpRequestParams& params, int jsonHeader) {
    {
        std::lock_guard<std::mutex> lock(idLock_);
        // Listed before the task is queued, as the worker could otherwise finish first, find no id
        // and drop its answer.
        activePostIds_.push_back(requestId);
    }
    postTask_.post([this, requestId, tag = std::move(tag), url, params, jsonHeader] {
        runPost(requestId, tag, url, params, jsonHeader);
    });
    return 0;
}

// Like postJson(), but make runs on the post task just before sending, so whatever it uses must
// still be alive then.
int HttpTransferClient::postJsonMadeLater(uint32_t requestId, std::string tag,
                                          const std::string& url, ParamsMaker make,
                                          int jsonHeader) {
    {
        std::lock_guard<std::mutex> lock(idLock_);
        activePostIds_.push_back(requestId);
    }
    postTask_.post([this, requestId, tag = std::move(tag), url, make = std::move(make),
                    jsonHeader] {
        HttpRequestParams params;
        // An array is what runPost refuses as wrong data.
        if (!make(params))
            params.data = JsonValue(JsonArray());
        runPost(requestId, tag, url, params, jsonHeader);
    });
    return 0;
}

void HttpTransferClient::runPost(uint32_t requestId, const std::string& tag,
                                 const std::string& url, const HttpRequestParams& params,
                                 int jsonHeader) {
    if (closing_)
        return;
    HttpTransferResult result{static_cast<int32_t>(requestId), params.requestType, tag, "",
                              params.extra, 0, ""};
    // An array has no form as a query or body here, so it is answered with code -1 and no transfer
    // is made.
    if (params.data.is(kJsonArray)) {
        result.body = "wrong data";
        if (takeActivePost(requestId))
            notifyResult(-1, result);
        return;
    }

    std::string paramText;
    // The separator counts for method 0 only. An object with a = "1" and b = "2" gives
    // url?a=1&b=2, while the plain text x gives url/x. With method 1 the same text becomes the
    // body and the URL is left alone.
    std::string separator = "/";
    if (params.data.is(kJsonObject)) {
        separator = "?";
        bool first = true;
        for (const auto& [key, value] : params.data.asObject()) {
            if (!first)
                paramText += "&";
            first = false;
            paramText += key + "=" + paramValueText(value);
        }
    } else {
        paramText = params.data.asString();
    }

    // This code stands if no handle can be made, so the post is still answered at the end.
    int code = CURLE_FAILED_INIT;
    CurlHandle curl = newHandle(settings_);
    if (curl) {
        curl_slist* pins = nullptr;
        CurlList headers(nullptr, &curl_slist_free_all);
        const std::string target = params.method == 0 ? url + separator + paramText : url;
        applyCommonOptions(curl.get(), target, &pins);
        // Takes over the list before anything else can return, and holds it through perform().
        CurlList pinList(pins, &curl_slist_free_all);
        if (params.method == 1) {
            curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
            if (jsonHeader == 1) {
                headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
                curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
            }
            // The explicit length lets the body contain zero bytes. libcurl does not copy the
            // data, so paramText is declared outside this block and must stay unchanged until
            // perform() returns.
            curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(paramText.size()));
            curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, paramText.data());
        }
        // Body and headers have a bound each. The headers are collected to limit their size and
        // are not passed on.
        BoundedText body{std::string(), settings_.maxAnswerBytes};
        BoundedText responseHeaders{std::string(), settings_.maxAnswerBytes};
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &curlWriteToBoundedText);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &curlWriteToBoundedText);
        curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &responseHeaders);
        // libcurl takes 0 as no overall time limit; the low-speed limit set above still applies
        // then.
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, static_cast<long>(params.timeoutSec));
        ProgressContext progress{this, JobKind::kPost, requestId};
        curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &onTransferInfo);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &progress);
        code = perform(curl.get(), requestId, result);
        // A failed transfer reports an empty body and not the part that arrived.
        if (code == CURLE_OK)
            result.body = std::move(body.text);
    }
    if (takeActivePost(requestId))
        notifyResult(code, result);
}

// Queues a multipart upload and returns 0 at once. A cancel that comes while it waits is kept and
// takes effect at the transfer's first progress call.
int HttpTransferClient::uploadFile(uint32_t requestId, const std::string& url,
                                   const std::string& filePath, const JsonObject& fields) {
    beginTransfer(requestId);
    uploadTask_.post([this, requestId, url, filePath, fields] {
        runUpload(requestId, url, filePath, fields);
    });
    return 0;
}

void HttpTransferClient::runUpload(uint32_t requestId, const std::string& url,
                                   const std::string& filePath, const JsonObject& fields) {
    if (closing_)
        return;
    HttpTransferResult result{static_cast<int32_t>(requestId), 0, "uploadfile", "", JsonValue(),
                              0, ""};
    // An upload that cannot start is answered as failed, never left waiting for an answer.
    CurlHandle curl = newHandle(settings_);
    if (!curl) {
        endTransfer(CURLE_FAILED_INIT, result);
        return;
    }
    // The form belongs to this handle and is read during perform(), so it must live until that
    // returns.
    CurlMime form(curl_mime_init(curl.get()), &curl_mime_free);
    if (!form) {
        endTransfer(CURLE_OUT_OF_MEMORY, result);
        return;
    }
    curl_mimepart* filePart = curl_mime_addpart(form.get());
    curl_mime_name(filePart, "wav_file");
    curl_mime_filedata(filePart, toLocalPath(filePath).c_str());
    // Must follow curl_mime_filedata, which sets a file name of its own from the local path. The
    // server is sent the UTF-8 path as the caller gave it.
    curl_mime_filename(filePart, filePath.c_str());
    for (const auto& [name, value] : fields) {
        curl_mimepart* part = curl_mime_addpart(form.get());
        const std::string text = value.asString();
        curl_mime_name(part, name.c_str());
        // libcurl copies the bytes, so the text may go out of scope with each pass. The given size
        // keeps zero bytes inside a value.
        curl_mime_data(part, text.data(), text.size());
    }

    curl_slist* pins = nullptr;
    applyCommonOptions(curl.get(), url, &pins);
    CurlList pinList(pins, &curl_slist_free_all);
    BoundedText body{std::string(), settings_.maxAnswerBytes};
    BoundedText responseHeaders{std::string(), settings_.maxAnswerBytes};
    curl_easy_setopt(curl.get(), CURLOPT_HEADER, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, form.get());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &curlWriteToBoundedText);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &curlWriteToBoundedText);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &responseHeaders);
    // For an upload the progress call serves only cancelling and shutdown; no progress is
    // reported.
    ProgressContext progress{this, JobKind::kUpload, requestId};
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &onTransferInfo);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &progress);
    const int code = perform(curl.get(), requestId, result);
    if (code == CURLE_OK)
        result.body = std::move(body.text);
    endTransfer(code, result);
}

// Asks for the headers only, to learn the file's length and date. It uses the plain blocking
// perform without a progress call, so cancels and shutdown do not interrupt it; the 30 s time-out
// bounds it.
bool HttpTransferClient::queryServerFile(const std::string& url, ServerFileInfo& info) {
    CurlHandle curl = newHandle(settings_);
    if (!curl)
        return false;
    curl_slist* pins = nullptr;
    applyCommonOptions(curl.get(), url, &pins);
    CurlList pinList(pins, &curl_slist_free_all);
    BoundedText ignored{std::string(), settings_.maxAnswerBytes};
    curl_easy_setopt(curl.get(), CURLOPT_HEADER, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FILETIME, 1L);
    // Makes an error status such as 404 fail the query; otherwise the length of the error page
    // would pass for that of the file.
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &curlWriteToBoundedText);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &ignored);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSec);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, kFileQueryTimeoutSec);
    if (curl_easy_perform(curl.get()) != CURLE_OK)
        return false;
    curl_off_t length = -1;
    curl_off_t fileTime = -1;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_getinfo(curl.get(), CURLINFO_FILETIME_T, &fileTime);
    info.length = static_cast<double>(length);
    // libcurl gives -1 for an unknown time. It is stored as 0, so that two answers without a date
    // compare as equal.
    info.modifiedSec = fileTime > 0 ? fileTime : 0;
    return true;
}

// Decides between resuming, starting over and having nothing to do, then queues the transfer. The
// query to the server runs on the caller's thread, so this call can block for up to 30 s.
int HttpTransferClient::downloadFile(uint32_t requestId, uint32_t requestType,
                                     const std::string& url, const std::string& localPath,
                                     uint64_t maxBytes) {
    beginTransfer(requestId);
    const std::string metaPath = localPath + "config";
    bool haveStored = false;
    uint64_t storedTime = 0;
    double storedLength = -1;
    {
        // The block closes the metadata file before it may be removed or rewritten below.
        std::ifstream in(toLocalPath(metaPath), std::ios::binary);
        if (in) {
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            JsonValue meta;
            JsonValue name;
            JsonValue time;
            JsonValue length;
            // Metadata with a missing member or a wrong type counts as none. Of file_name only its
            // presence is required; its value is not used.
            if (parseJsonWithRapidJson(text, meta) && memberOf(meta, "file_name", name) &&
                memberOf(meta, "last_modified_time", time) && time.is(kJsonNumber) &&
                memberOf(meta, "file_length", length) && length.is(kJsonNumber)) {
                haveStored = true;
                storedTime = time.asUInt64();
                storedLength = length.asDouble();
            }
        }
    }

    // When the server cannot be asked, nothing is known: the partial file and its metadata
    // stay as they are for a later attempt.
    ServerFileInfo server;
    const bool serverKnown = queryServerFile(url, server);
    std::error_code error;
    const std::filesystem::path local(toLocalPath(localPath));
    // A new length or date means the local bytes belong to another version, and resuming would
    // join two different files. With 1000 stored and 1200 on the server, both files go and the
    // download starts at 0.
    if (serverKnown && haveStored &&
        (storedLength != server.length || storedTime != static_cast<uint64_t>(server.modifiedSec))) {
        std::filesystem::remove(local, error);
        std::filesystem::remove(toLocalPath(metaPath), error);
    }

    DownloadJob job;
    job.requestId = requestId;
    job.requestType = requestType;
    job.url = url;
    job.localPath = localPath;
    job.maxBytes = maxBytes;
    const uintmax_t localSize = std::filesystem::file_size(local, error);
    // A missing file gives an error here, which simply means starting from the first byte.
    job.resumeFrom = error ? 0 : localSize;
    job.total = serverKnown && server.length > 0 ? static_cast<uint64_t>(server.length) : 0;
    if (job.total > 0 && job.resumeFrom > job.total) {
        // Longer than the server's file: not a part of it.
        std::filesystem::remove(local, error);
        job.resumeFrom = 0;
    }
    // With an unknown length the total is 0, so such a file does not count as complete and a
    // transfer is made.
    job.complete = job.total > 0 && job.resumeFrom == job.total;

    // Written before the job is queued: a job that fails at once removes the metadata, and a
    // write after it would bring that back for a file that is gone.
    if (serverKnown) {
        OrderedJsonWriter writer;
        writer.startObject();
        // Needed although it is empty, because the reading code above ignores metadata without
        // this member.
        writer.textMember("file_name", "");
        writer.integerMember("last_modified_time", server.modifiedSec);
        writer.numberMember("file_length", server.length);
        writer.endObject();
        const std::string meta = writer.text();
        std::ofstream out(toLocalPath(metaPath), std::ios::binary | std::ios::trunc);
        out.write(meta.data(), static_cast<std::streamsize>(meta.size()));
    }
    downloadTask_.post([this, job] { runDownload(job); });
    return 0;
}

void HttpTransferClient::runDownload(const DownloadJob& job) {
    if (closing_)
        return;
    HttpTransferResult result{static_cast<int32_t>(job.requestId),
                              static_cast<int32_t>(job.requestType), "download", "",
                              JsonValue(job.localPath), 0, ""};
    // Nothing is left to ask for, so success is reported without a connection and with HTTP status
    // 0. Observers should not expect 200 for every finished download.
    if (job.complete) {
        endTransfer(CURLE_OK, result);
        return;
    }
    // A download that cannot start is answered as failed, never left looking in progress.
    CurlHandle curl = newHandle(settings_);
    if (!curl) {
        endTransfer(CURLE_FAILED_INIT, result);
        return;
    }
    // Append mode creates a missing file and keeps an existing part, with new bytes going after
    // it.
    FILE* file = std::fopen(toLocalPath(job.localPath).c_str(), "ab+");
    if (!file) {
        endTransfer(CURLE_WRITE_ERROR, result);
        return;
    }
    // Counting starts at the resumed size, so maxBytes bounds the whole file and not just this
    // transfer.
    BoundedFile sink{file, job.resumeFrom, job.maxBytes};

    curl_slist* pins = nullptr;
    applyCommonOptions(curl.get(), job.url, &pins);
    CurlList pinList(pins, &curl_slist_free_all);
    ProgressContext progress{this, JobKind::kDownload, job.requestId, job.resumeFrom,
                             static_cast<double>(job.total)};
    // Stops at the first option libcurl refuses. The size limit covers the remaining bytes:
    // maxBytes 1000 with 400 present allows 600 more. If the file already fills the bound the
    // option is skipped, since the difference would be 0, which libcurl takes as no limit, or
    // would wrap; curlWriteToFile() then refuses the data.
    bool accepted =
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &curlWriteToFile) == CURLE_OK &&
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink) == CURLE_OK &&
        curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &onTransferInfo) == CURLE_OK &&
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &progress) == CURLE_OK &&
        curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
        curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSec) == CURLE_OK &&
        curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        // Refuses an announced length beyond the bound before any byte is written.
        (job.resumeFrom >= job.maxBytes ||
         curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE,
                          static_cast<curl_off_t>(job.maxBytes - job.resumeFrom)) == CURLE_OK);
    if (accepted && job.resumeFrom != 0)
        accepted = curl_easy_setopt(curl.get(), CURLOPT_RESUME_FROM_LARGE,
                                    static_cast<curl_off_t>(job.resumeFrom)) == CURLE_OK;
    if (!accepted) {
        std::fclose(file);
        endTransfer(CURLE_FAILED_INIT, result);
        return;
    }
    const int code = perform(curl.get(), job.requestId, result);
    // Closed before the file may be removed and before the observer hears of it, so buffered bytes
    // are on their way to the file by then.
    std::fclose(file);
    // Other failures leave the partial file and its metadata in place, so that a later
    // downloadFile() can resume.
    if (sink.overflowed || code == CURLE_FILESIZE_EXCEEDED) {
        // Longer than allowed: not the file the caller wants.
        std::error_code error;
        std::filesystem::remove(toLocalPath(job.localPath), error);
        std::filesystem::remove(toLocalPath(job.localPath + "config"), error);
    }
    endTransfer(code, result);
}

// Refreshes the cached address when it is due and registers the URL's host to use it. The URL
// itself is not changed; the address takes effect in applyCommonOptions() of later transfers.
void HttpTransferClient::httpDnsResolve(std::string& url) {
    const int64_t now = nowSeconds();
    bool refresh = false;
    {
        std::lock_guard<std::mutex> lock(dnsLock_);
        // Against the exact three quarters: a 10 s time to live holds through the 7th second.
        if (static_cast<double>(now - lastRefreshSec_) >= addressTtl_ * 0.75) {
            refresh = true;
            // The old address is dropped before the query, so transfers started meanwhile use
            // ordinary lookup. If the query fails, the time to live stays 0 and the next call asks
            // again.
            cachedAddress_.clear();
            addressTtl_ = 0;
            lastRefreshSec_ = now;
        }
    }
    // The query runs without dnsLock_, since it can take up to 30 s and applyCommonOptions() needs
    // that lock for every transfer.
    if (refresh) {
        std::string address;
        int32_t ttl = 0;
        CurlHandle curl = newHandle(settings_);
        BoundedText answer{std::string(), settings_.maxAnswerBytes};
        const std::string query = "http://" + settings_.dnsResolver + kDnsQueryPath +
                                  settings_.dnsDomain + "&ws_ret_type=json&ws_cli_IP=";
        if (curl) {
            curl_easy_setopt(curl.get(), CURLOPT_URL, query.c_str());
            curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, kDnsTimeoutSec);
            curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &curlWriteToBoundedText);
            curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
        }
        if (curl && curl_easy_perform(curl.get()) == CURLE_OK) {
            JsonValue doc;
            JsonValue data;
            JsonValue entry;
            JsonValue ips;
            JsonValue ttlValue;
            // Expects data, then the domain's entry, with ips as an array and ttl as a whole
            // number. An answer of any other shape leaves the address empty and counts as a failed
            // query.
            if (parseJsonWithRapidJson(answer.text, doc) && memberOf(doc, "data", data) &&
                memberOf(data, settings_.dnsDomain, entry) && memberOf(entry, "ips", ips) &&
                memberOf(entry, "ttl", ttlValue) && ips.is(kJsonArray) &&
                ttlValue.is(kJsonNumber) && ttlValue.type() != kJsonDouble) {
                const JsonArray addresses = ips.asArray();
                // The last address of the list is the one used.
                if (!addresses.empty() && addresses.back().is(kJsonString)) {
                    address = resolveAddressText(addresses.back().asString());
                    // Keeps the value within int32_t. A negative time to live becomes 0, which
                    // makes the address due again at the next call.
                    ttl = static_cast<int32_t>(
                        std::clamp<int64_t>(ttlValue.asInt64(), 0, INT32_MAX));
                }
            }
        }
        std::lock_guard<std::mutex> lock(dnsLock_);
        // Another thread may have begun a refresh or stored an address during the query. The
        // result is kept only if neither is seen, so a slow answer does not replace a newer one.
        if (lastRefreshSec_ == now && cachedAddress_.empty() && !address.empty()) {
            cachedAddress_ = address;
            addressTtl_ = ttl;
        }
    }

    std::string host;
    int port = 0;
    if (!urlHostAndPort(url, host, port))
        return;
    std::lock_guard<std::mutex> lock(dnsLock_);
    // Hosts are registered only while there is an address. They all share the one cached address,
    // so a later refresh also applies to hosts registered before it.
    if (!cachedAddress_.empty())
        pinnedHosts_.insert(host);
}

} // namespace orvo
