/*
 * Runs an HTTP or HTTPS server whose answers a test sets by path, and logs a request before
 * answering it. A worker enters handle, waits there while the path is stalled, then takes the
 * first match among fixed reply, redirect, cut-short body, endless body, DNS, speech and file. One
 * mutex guards scripts, log and counters, and one condition variable wakes both waiting tests and
 * held workers. bind has to succeed before serve runs, and interrupt releases the held workers
 * before it stops the server.
 */
#include "tests/support/HttpTestServer.h"

#include "common/JsonValue.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>

namespace orvo {

namespace {

std::string lowerCase(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a signed char gives for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Takes the day and month names from fixed tables, so the text does not depend on the locale. For
// 0 it gives "Thu, 01 Jan 1970 00:00:00 GMT", 29 characters that fit the buffer of 40.
std::string httpDate(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    std::snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday],
                  parts.tm_mday, kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                  parts.tm_min, parts.tm_sec);
    return text;
}

} // namespace

#if defined(__SANITIZE_THREAD__)
// The Debian build of cpp-httplib is not instrumented. Server::parse_request_line looks a
// request's method up in a function-local static set, which the first worker thread makes
// under the C++ guard; another worker that reaches it after that passes the guard's inlined
// check, an acquire load ThreadSanitizer cannot see in an uninstrumented library, and then
// reads the set's strings through memcmp, which it does see: a report of the library's own
// correctly ordered static initialisation (two requests arriving together at a fresh server
// show it). A plain access of the library is invisible to ThreadSanitizer anyway; this drops
// only the reports in which the library itself makes one of the two accesses through an
// intercepted call. Races between accesses of this project's code have no frame of the library
// in their stacks and are still reported.
extern "C" __attribute__((visibility("default"))) const char*
__tsan_default_suppressions() {
    return "race:libcpp-httplib.so\n";
}
#endif

// handle stores header names in lower case, so the name asked for has to be in lower case too.
bool HttpTestServer::Request::hasHeader(const std::string& lowerName) const {
    return headers.count(lowerName) != 0;
}

// A missing header and an empty one both give an empty string; hasHeader tells them apart.
std::string HttpTestServer::Request::header(const std::string& lowerName) const {
    auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
}

// The first part of that name is returned. The pointer leads into this request's own parts, so it
// must not outlive the request, which matters for the copies requests() returns.
const HttpTestServer::Part* HttpTestServer::Request::part(const std::string& name) const {
    for (const Part& p : parts)
        if (p.name == name)
            return &p;
    return nullptr;
}

HttpTestServer::HttpTestServer() : secure_(false), server_(std::make_unique<httplib::Server>()) {}

// A certificate or key that cannot be loaded does not fail here; it makes is_valid() false, which
// bind checks.
HttpTestServer::HttpTestServer(const std::string& certFile, const std::string& keyFile)
    : secure_(true),
      server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())) {}

HttpTestServer::~HttpTestServer() {
    // The handlers use members that are destroyed after this body, so the server has to stop
    // first.
    stop();
}

bool HttpTestServer::bind() {
    if (!server_->is_valid())
        return false;
    // One request per connection: no idle keep-alive thread delays stop.
    server_->set_keep_alive_max_count(1);
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    port_ = server_->bind_to_any_port(address());
    // bind_to_any_port gives a negative value on failure, so port_ and url() are of use only after
    // bind returned true.
    return port_ > 0;
}

// Blocks in the accept loop until the server is stopped, so it needs a thread other than the one
// that calls interrupt.
void HttpTestServer::serve() {
    server_->listen_after_bind();
}

bool HttpTestServer::ready() const {
    // The server's stop() only works once the accept loop runs.
    return server_->is_running();
}

void HttpTestServer::interrupt() {
    {
        // The flag comes before stop(): the accept loop returns only after its workers have
        // finished, and a worker held by a stalled path would otherwise keep waiting. The lock is
        // dropped before stop() because those workers need it to wake up.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    server_->stop();
}

std::string HttpTestServer::url(const std::string& pathAndQuery, const std::string& host) const {
    return std::string(secure_ ? "https://" : "http://") + host + ":" + std::to_string(port_) +
           pathAndQuery;
}

void HttpTestServer::setReply(const std::string& path, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[path] = std::move(reply);
}

void HttpTestServer::setStalled(const std::string& path, bool stalled) {
    std::lock_guard<std::mutex> lock(mutex_);
    stalled_[path] = stalled;
    // Workers held in handle look at the map again only when they are woken, so lifting a stall
    // needs this notification.
    changed_.notify_all();
}

void HttpTestServer::serveFile(const std::string& path, std::string content,
                               int64_t lastModifiedSec) {
    serveFile(path, std::move(content), lastModifiedSec, Pacing{});
}

void HttpTestServer::serveFile(const std::string& path, std::string content,
                               int64_t lastModifiedSec, Pacing pacing) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Serving a path again replaces content, date and pacing but leaves bytesServed as it is, so
    // the count continues across versions of the file.
    ServedFile& file = files_[path];
    file.content = std::move(content);
    file.lastModifiedSec = lastModifiedSec;
    file.pacing = pacing;
}

void HttpTestServer::setRedirect(const std::string& path, const std::string& location) {
    std::lock_guard<std::mutex> lock(mutex_);
    redirects_[path] = location;
}

void HttpTestServer::serveEndless(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The key alone marks the path as endless; the value counts the bytes sent and starts again
    // from zero with each call.
    endlessServed_[path] = 0;
}

void HttpTestServer::serveCutShort(const std::string& path, std::string body, size_t announced) {
    std::lock_guard<std::mutex> lock(mutex_);
    cutShort_[path] = CutShortBody{std::move(body), announced};
}

void HttpTestServer::setDnsAnswer(const std::string& domain, std::vector<std::string> ips,
                                  int ttl) {
    std::lock_guard<std::mutex> lock(mutex_);
    dnsAnswers_[domain] = DnsAnswer{std::move(ips), ttl};
}

std::vector<HttpTestServer::Request> HttpTestServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t HttpTestServer::requestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::count_if(requests_.begin(), requests_.end(),
                         [&](const Request& r) { return r.path == path; });
}

bool HttpTestServer::waitForRequests(const std::string& path, size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Requests logged before this call count as well, so the wait returns at once when enough have
    // already arrived.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                 [&](const Request& r) { return r.path == path; })) >=
               count;
    });
}

size_t HttpTestServer::bytesServed(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Endless paths are looked up before files, the same order in which handle chooses between
    // them.
    const auto endless = endlessServed_.find(path);
    if (endless != endlessServed_.end())
        return endless->second;
    auto found = files_.find(path);
    return found == files_.end() ? 0 : found->second.bytesServed;
}

bool HttpTestServer::waitForBytesServed(const std::string& path, size_t bytes,
                                        int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        auto found = files_.find(path);
        return found != files_.end() && found->second.bytesServed >= bytes;
    });
}

// The caller holds the lock, which is released during the wait and held again on return. False
// means that the server is stopping; a content provider returns it to end its response early.
bool HttpTestServer::pause(std::unique_lock<std::mutex>& lock, int ms) {
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
    return !stopping_;
}

void HttpTestServer::handle(const httplib::Request& request, httplib::Response& response) {
    Request record;
    record.method = request.method;
    record.path = request.path;
    record.target = request.target;
    for (const auto& [name, value] : request.headers)
        record.headers.emplace(lowerCase(name), value);
    record.body = request.body;
    for (const auto& [name, file] : request.files)
        record.parts.push_back(Part{file.name, file.filename, file.content});

    std::unique_lock<std::mutex> lock(mutex_);
    // Logged before the stall is waited out, so a test can use waitForRequests to learn that a
    // stalled request has arrived and only then let it go on.
    requests_.push_back(std::move(record));
    changed_.notify_all();
    // A path that was never stalled gets a false entry here and passes at once. The mutex is free
    // during the wait, so other requests are still handled.
    changed_.wait(lock, [&] { return stopping_ || !stalled_[request.path]; });
    if (stopping_) {
        response.status = 503;
        return;
    }
    auto reply = replies_.find(request.path);
    if (reply != replies_.end()) {
        response.status = reply->second.status;
        response.set_content(reply->second.body, "text/plain");
        return;
    }
    auto redirect = redirects_.find(request.path);
    if (redirect != redirects_.end()) {
        response.set_redirect(redirect->second);
        return;
    }
    auto cut = cutShort_.find(request.path);
    if (cut != cutShort_.end()) {
        respondCutShort(response, cut->second);
        return;
    }
    const bool endless = endlessServed_.count(request.path) != 0;
    // Unlocked here because answerDns and respondWithFile lock the same mutex themselves.
    lock.unlock();
    if (endless)
        respondEndlessly(response, request.path);
    else if (request.path == kDnsPath)
        answerDns(request, response);
    else if (request.path == kSpeechPath)
        answerSpeech(request, response);
    else
        respondWithFile(request, response, request.path);
}

// For "a.wav" with 1200 bytes the text is "heard a.wav (1200 bytes)", so a test can check both the
// name and the size that arrived.
std::string HttpTestServer::speechTextOf(const std::string& fileName, size_t bytes) {
    return "heard " + fileName + " (" + std::to_string(bytes) + " bytes)";
}

void HttpTestServer::answerSpeech(const httplib::Request& request, httplib::Response& response) {
    JsonObject answer;
    answer["data"] = std::string();
    // The answer starts as a 400 with empty data and becomes a 200 once a part named "wav_file" is
    // found; other parts are passed over.
    response.status = 400;
    for (const auto& [name, file] : request.files) {
        if (name != "wav_file")
            continue;
        answer["data"] = speechTextOf(file.filename, file.content.size());
        response.status = 200;
    }
    std::string body;
    JsonValue(answer).toJson(body);
    response.set_content(body, "application/json");
}

void HttpTestServer::respondWithFile(const httplib::Request&, httplib::Response& response,
                                     const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto found = files_.find(path);
    // A path without any script ends here and gets a 200 with "ok", not a 404.
    if (found == files_.end()) {
        response.status = 200;
        response.set_content("ok", "text/plain");
        return;
    }
    const ServedFile& file = found->second;
    response.set_header("Last-Modified", httpDate(file.lastModifiedSec));
    if (file.pacing.chunkBytes == 0) {
        // Without pacing the whole size is counted before the library sends anything, so this
        // count does not show what the client has read.
        files_[path].bytesServed += file.content.size();
        changed_.notify_all();
        response.set_content(file.content, "application/octet-stream");
        return;
    }
    // Ranges are applied by the library: the provider is asked for the requested bytes only.
    response.set_content_provider(
        file.content.size(), "application/octet-stream",
        [this, path](size_t offset, size_t length, httplib::DataSink& sink) {
            // The library runs this provider after the handler has returned, so it holds its own
            // copy of the path and takes the lock afresh on each call.
            std::unique_lock<std::mutex> lock(mutex_);
            ServedFile& served = files_[path];
            // `length` is what is still to be sent: ten bytes with chunkBytes 4 go out as 4, 4 and
            // 2.
            const size_t chunk = std::min(length, served.pacing.chunkBytes);
            // Copied under the lock so that the write, which can block on a slow client, runs
            // without it.
            const std::string bytes = served.content.substr(offset, chunk);
            lock.unlock();
            if (!sink.write(bytes.data(), bytes.size()))
                return false;
            lock.lock();
            served.bytesServed += bytes.size();
            changed_.notify_all();
            // No pause follows the last bytes of the file, so the response ends without an extra
            // interval.
            if (offset + bytes.size() >= served.content.size())
                return true;
            return pause(lock, served.pacing.intervalMs);
        });
}

void HttpTestServer::respondEndlessly(httplib::Response& response, const std::string& path) {
    // sink.done() would end a chunked response and is not called here, so chunks of 64 KiB follow
    // one another until a write fails or the server stops.
    response.set_chunked_content_provider(
        "application/octet-stream", [this, path](size_t, httplib::DataSink& sink) {
            const std::string chunk(64 * 1024, 'e');
            {
                // The flag is read in a scope of its own, so the mutex is free during the write
                // and interrupt can set the flag meanwhile.
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_)
                    return false;
            }
            if (!sink.write(chunk.data(), chunk.size()))
                return false;
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted after the write, so a chunk that failed to go out is left out of
            // bytesServed.
            endlessServed_[path] += chunk.size();
            changed_.notify_all();
            return true;
        });
}

void HttpTestServer::respondCutShort(httplib::Response& response, CutShortBody cut) {
    // `announced` becomes the Content-Length, so it has to exceed the body size for a cut: with 3
    // bytes of body and 10 announced the client waits for 7 that do not come. The body is captured
    // by value because the provider runs after the handler has returned.
    response.set_content_provider(
        cut.announced, "text/plain",
        [cut](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0)
                sink.write(cut.body.data(), cut.body.size());
            return false;  // the connection is closed before the announced end
        });
}

void HttpTestServer::answerDns(const httplib::Request& request, httplib::Response& response) {
    const std::string domain = request.get_param_value("ws_domain");
    std::string body = "{\"data\":{";
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = dnsAnswers_.find(domain);
    // A domain without an answer leaves {"data":{}}. Domain "d" with the entries "x" and "y" and a
    // ttl of 60 gives {"data":{"d":{"ips":["x","y"],"ttl":60}}}.
    if (found != dnsAnswers_.end()) {
        body += "\"" + domain + "\":{\"ips\":[";
        for (size_t i = 0; i < found->second.ips.size(); ++i)
            body += (i ? ",\"" : "\"") + found->second.ips[i] + "\"";
        body += "],\"ttl\":" + std::to_string(found->second.ttl) + "}";
    }
    body += "}}";
    response.set_content(body, "application/json");
}

} // namespace orvo
