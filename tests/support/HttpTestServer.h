#pragma once

#include "tests/support/LoopbackServer.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace orvo {

// An in-process HTTP (or HTTPS) server on 127.0.0.1 for transfer tests. It records every request,
// answers scripted statuses and redirects, holds requests of a stalled path, serves files
// (Last-Modified, Content-Length, ranges; optionally paced), bodies without an end and bodies
// cut short, and answers the HTTP-DNS query and the speech-to-text upload.
//
// Thread contract: configure and read from the test thread at any time; handlers run on the
// server's own threads. start() listens on 127.0.0.1 on an ephemeral port; stop() releases
// stalled requests and paced files, then stops and joins the server.
class HttpTestServer : public LoopbackServer {
public:
    struct Part {
        std::string name;
        std::string fileName;
        std::string content;
    };
    struct Request {
        std::string method;
        std::string path;
        std::string target;  // the request target as sent, query included
        std::multimap<std::string, std::string> headers;  // names in lower case
        std::string body;
        std::vector<Part> parts;  // of a multipart form

        bool hasHeader(const std::string& lowerName) const;
        std::string header(const std::string& lowerName) const;
        const Part* part(const std::string& name) const;
    };
    struct Reply {
        int status = 200;
        std::string body = "ok";
    };
    // A paced file goes out in chunks of chunkBytes with intervalMs between them.
    struct Pacing {
        size_t chunkBytes = 0;
        int intervalMs = 0;
    };

    static constexpr const char* kDnsPath = "/v1/httpdns/clouddns";
    // A multipart upload with a "wav_file" part is answered {"data":"<speechTextOf(part)>"};
    // one without it 400 {"data":""}.
    static constexpr const char* kSpeechPath = "/speech2text";
    // The text the server "recognises" in an uploaded file.
    static std::string speechTextOf(const std::string& fileName, size_t bytes);

    // Plain HTTP.
    HttpTestServer();
    // HTTPS with the server certificate and key given as PEM files.
    HttpTestServer(const std::string& certFile, const std::string& keyFile);
    ~HttpTestServer() override;

    int port() const { return port_; }
    // The scheme, host (127.0.0.1 unless given), port, then pathAndQuery.
    std::string url(const std::string& pathAndQuery, const std::string& host = "127.0.0.1") const;

    // Any path without a reply, file or stall answers 200 "ok".
    void setReply(const std::string& path, Reply reply);
    // Requests of a stalled path are recorded, then held until the path is released or the
    // server stops.
    void setStalled(const std::string& path, bool stalled);
    void serveFile(const std::string& path, std::string content, int64_t lastModifiedSec);
    void serveFile(const std::string& path, std::string content, int64_t lastModifiedSec,
                   Pacing pacing);
    // Answers the path with a 302 pointing at `location`.
    void setRedirect(const std::string& path, const std::string& location);
    // Answers the path with a chunked body that never ends (until the client goes or the server
    // stops); bytesServed counts it.
    void serveEndless(const std::string& path);
    // Answers the path with 200 and a length of `announced` bytes, sends only `body` and closes
    // the connection.
    void serveCutShort(const std::string& path, std::string body, size_t announced);
    // The HTTP-DNS answer for ws_domain=domain; unknown domains get an empty "data" object.
    void setDnsAnswer(const std::string& domain, std::vector<std::string> ips, int ttl);

    std::vector<Request> requests() const;
    size_t requestCount(const std::string& path) const;
    bool waitForRequests(const std::string& path, size_t count, int timeoutMs) const;
    // Bytes of the file's content written to clients so far.
    size_t bytesServed(const std::string& path) const;
    bool waitForBytesServed(const std::string& path, size_t bytes, int timeoutMs) const;

private:
    struct ServedFile {
        std::string content;
        int64_t lastModifiedSec = 0;
        Pacing pacing;
        size_t bytesServed = 0;
    };
    struct CutShortBody {
        std::string body;
        size_t announced = 0;
    };
    struct DnsAnswer {
        std::vector<std::string> ips;
        int ttl = 0;
    };

    bool bind() override;
    void serve() override;
    void interrupt() override;
    bool ready() const override;

    void handle(const httplib::Request& request, httplib::Response& response);
    void respondWithFile(const httplib::Request& request, httplib::Response& response,
                    const std::string& path);
    void answerDns(const httplib::Request& request, httplib::Response& response);
    void answerSpeech(const httplib::Request& request, httplib::Response& response);
    void respondEndlessly(httplib::Response& response, const std::string& path);
    static void respondCutShort(httplib::Response& response, CutShortBody cut);
    // Waits for up to ms unless the server stops first; false when it stopped.
    bool pause(std::unique_lock<std::mutex>& lock, int ms);

    const bool secure_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<Request> requests_;
    std::map<std::string, Reply> replies_;
    std::map<std::string, std::string> redirects_;
    std::map<std::string, bool> stalled_;
    std::map<std::string, ServedFile> files_;
    std::map<std::string, size_t> endlessServed_;
    std::map<std::string, CutShortBody> cutShort_;
    std::map<std::string, DnsAnswer> dnsAnswers_;
};

} // namespace orvo
