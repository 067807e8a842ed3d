/*
 * Runs HttpTransferClient over real sockets against servers inside the test process and checks
 * both ends of a transfer. A test hands over a post, an upload or a download, waits until the
 * observer has counted enough answers, and then compares the recorded answers, the requests the
 * server saw and the files on disk. Answers are numbered by arrival over the observer's whole
 * life, so a later wait asks for a higher count. The HTTPS fixture adds a TLS server, a second
 * server that answers address lookups, and a clock that the test moves by hand.
 */
#include "transport/HttpTransferClient.h"

#include "common/RefPtr.h"

#include "tests/support/FileContents.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SilentTcpListener.h"
#include "tests/support/TestCertificates.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace orvo;

namespace {

// An upper bound for waiting, not a delay: a wait ends as soon as its condition holds.
constexpr int kWaitMs = 10000;
// These repeat libcurl's own result codes as plain integers, the form in which the observer
// receives them. The client's own refusals use -1, which lies outside that range.
constexpr int kCurlOk = 0;
constexpr int kCurlUnsupportedProtocol = 1;
constexpr int kCurlFailedInit = 2;
constexpr int kCurlPartialFile = 18;
constexpr int kCurlWriteError = 23;
constexpr int kCurlTooManyRedirects = 47;
constexpr int kCurlTimedOut = 28;
constexpr int kCurlAborted = 42;
constexpr int kCurlPeerFailedVerification = 60;

// Collects answers and progress calls, which arrive on the client's threads while the test thread
// reads them. One mutex guards both lists, and the getters return copies, so a test can walk
// through a result while more calls come in.
class RecordingObserver : public IHttpTransferObserver {
public:
    struct Result {
        int code;
        HttpTransferResult result;
    };
    struct Progress {
        uint32_t requestId;
        double now;
        double total;
        int64_t wallSecond;
    };

    void onHttpResult(int transferCode, const HttpTransferResult& result) override {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back({transferCode, result});
        changed_.notify_all();
    }
    void onProgress(uint32_t requestId, double now, double total) override {
        // Taken before the lock, so waiting for a reader does not move the time. Whole seconds of
        // the wall clock let a test see whether two calls fell into the same one.
        const int64_t second = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
        std::lock_guard<std::mutex> lock(mutex_);
        // Nobody is notified here, because the only wait is for results; progress is read once the
        // transfer has ended.
        progress_.push_back({requestId, now, total, second});
    }

    // Waits until count answers have arrived since the observer was made, not count new ones. It
    // returns true at once if they are already there, and false when the time runs out.
    bool waitForResults(size_t count, int timeoutMs = kWaitMs) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return results_.size() >= count; });
    }
    std::vector<Result> results() {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_;
    }
    std::vector<Progress> progress() {
        std::lock_guard<std::mutex> lock(mutex_);
        return progress_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Result> results_;
    std::vector<Progress> progress_;
};

// One download's answer: its code and the record naming the request and the local file.
void expectDownloadAnswer(const RecordingObserver::Result& answer, int code, int32_t requestId,
                          int32_t requestType, const std::string& local) {
    EXPECT_EQ(answer.code, code);
    EXPECT_EQ(answer.result.requestId, requestId);
    EXPECT_EQ(answer.result.requestType, requestType);
    EXPECT_EQ(answer.result.kind, "download");
    // The bytes of a download go to its file, so the body stays empty and extra carries the local
    // path.
    EXPECT_EQ(answer.result.body, "");
    EXPECT_EQ(answer.result.extra.asString(), local);
}

using ClientPtr = RefPtr<HttpTransferClient>;

// The observer is set before the client is handed out, so no transfer can end unobserved. It must
// outlive the client.
ClientPtr makeClient(IHttpTransferObserver* observer, HttpTransferClient::Settings settings = {}) {
    ClientPtr client = ClientPtr::adopt(HttpTransferClient::create(std::move(settings)));
    client->setObserver(observer);
    return client;
}

JsonValue number(int value) {
    JsonValue v;
    v = value;
    return v;
}

class HttpTransferClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        ASSERT_FALSE(folder.path().empty());
    }

    // Method 1 posts, which is what most tests need. 0 makes a get, and another value requests the
    // URL as it stands.
    HttpRequestParams params(JsonValue data, int method = 1) {
        HttpRequestParams p;
        p.data = std::move(data);
        p.method = method;
        return p;
    }

    // Members are destroyed in reverse order: the client goes first, while the observer, the
    // folder and the server that its threads may still use exist. Keep the client last.
    HttpTestServer server;
    ScratchFolder folder{"orvo_http"};
    RecordingObserver observer;
    ClientPtr client = makeClient(&observer);
};

} // namespace

TEST_F(HttpTransferClientTest, PostsObjectParametersWithOrWithoutTheJsonHeader) {
    JsonObject object;
    // Added before "a" on purpose: the expected body lists the names in sorted order.
    object["b"] = number(2);
    object["a"] = JsonValue("x y");
    struct Case {
        int jsonHeader;
        const char* contentType;
    };
    // Without the JSON header libcurl's own form type goes out.
    const Case cases[] = {{1, "application/json"}, {0, "application/x-www-form-urlencoded"}};
    uint32_t id = 0;
    for (const Case& c : cases) {
        HttpRequestParams p = params(JsonValue(object));
        p.extra = JsonValue("context");
        p.requestType = 7;
        // The ids 0 and 1 double as indexes into cases, which ties each answer and request to its
        // row.
        client->postJson(id++, "event", server.url("/post"), p, c.jsonHeader);
    }
    ASSERT_TRUE(observer.waitForResults(2));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].target, "/post");
        // Name and value pairs are joined without percent-encoding, so the space stays a space and
        // the length is 9.
        EXPECT_EQ(requests[i].body, "a=x y&b=2");
        EXPECT_EQ(requests[i].header("content-length"), "9");
        EXPECT_EQ(requests[i].header("content-type"), cases[i].contentType);
        // A single header shows that the JSON type replaced libcurl's default and was not sent
        // beside it.
        EXPECT_EQ(requests[i].headers.count("content-type"), 1u);
    }
    auto results = observer.results();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i].code, kCurlOk);
        EXPECT_EQ(results[i].result.requestId, static_cast<int32_t>(i));
        EXPECT_EQ(results[i].result.requestType, 7);
        EXPECT_EQ(results[i].result.kind, "event");
        EXPECT_EQ(results[i].result.body, "ok");
        EXPECT_EQ(results[i].result.extra.asString(), "context");
    }
}

TEST_F(HttpTransferClientTest, PostsARawBodyByteForByte) {
    // The length is given because the text holds a zero byte at index 2, where a plain literal
    // would end.
    const std::string binary("\x1f\x8b\0\x01\xff rest", 10);
    client->postJson(1, "cpp", server.url("/raw"), params(JsonValue(binary)), 0);
    ASSERT_TRUE(observer.waitForResults(1));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, binary);
    EXPECT_EQ(requests[0].header("content-length"), "10");
}

TEST_F(HttpTransferClientTest, GetsBuildTheirTargetFromTheParameters) {
    JsonObject query;
    query["uid"] = JsonValue("u7");
    query["n"] = number(3);
    JsonObject inner;
    inner["k"] = JsonValue("v");
    query["o"] = JsonValue(inner);
    struct Case {
        JsonValue data;
        int method;
        std::string expectedTarget;
    };
    // An object becomes a query with sorted names, and a nested object goes in as JSON text
    // without encoding. A number becomes one more path segment. An empty object still leaves its
    // question mark.
    const std::vector<Case> cases = {
        {JsonValue(query), 0, "/get?n=3&o={\"k\":\"v\"}&uid=u7"},
        {number(5), 0, "/get/5"},
        {JsonValue(JsonObject()), 0, "/get?"},
        {JsonValue("ignored"), 2, "/get"},  // neither post nor get: the URL as given
    };
    uint32_t id = 0;
    for (const Case& c : cases)
        client->postJson(id++, "q", server.url("/get"), params(c.data, c.method), 0);
    ASSERT_TRUE(observer.waitForResults(cases.size()));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), cases.size());
    // Requests are matched to cases by position, which relies on posts being sent in the order
    // they were queued.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(requests[i].target, cases[i].expectedTarget);
        EXPECT_TRUE(requests[i].body.empty());
    }
}

TEST_F(HttpTransferClientTest, RefusesArrayDataWithoutARequest) {
    JsonArray array;
    array.push_back(number(1));
    client->postJson(9, "event", server.url("/post"), params(JsonValue(array)), 1);
    // A post queued behind it shows the refused one has been handled.
    client->postJson(10, "event", server.url("/post"), params(JsonValue("x")), 1);
    ASSERT_TRUE(observer.waitForResults(2));
    auto results = observer.results();
    // Refused inside the client: code -1 and a fixed text instead of an answer from the server. It
    // comes first because refusals keep their place in the queue.
    EXPECT_EQ(results[0].code, -1);
    EXPECT_EQ(results[0].result.requestId, 9);
    EXPECT_EQ(results[0].result.body, "wrong data");
    EXPECT_EQ(results[1].code, kCurlOk);
    EXPECT_EQ(server.requests().size(), 1u);
}

// A body that is costly to make is made on the post thread, in the order of the queue; a
// maker that fails refuses its post like wrong data.
TEST_F(HttpTransferClientTest, APostMadeLaterGetsItsParametersOnThePostThread) {
    // The makers run on the client's thread and the test reads the list afterwards, so both sides
    // take this lock.
    std::mutex lock;
    std::vector<std::thread::id> makers;
    const auto maker = [&](bool made, const std::string& body) {
        // made and body are captured by value, since these parameters are gone when the client
        // calls the maker later. The lock and the list outlive the wait below and are taken by
        // reference.
        return [&, made, body](HttpRequestParams& p) {
            {
                std::lock_guard<std::mutex> guard(lock);
                makers.push_back(std::this_thread::get_id());
            }
            p.data = JsonValue(body);
            // The second maker fills in a body and still returns false, so it is the returned
            // value that decides whether the post is sent.
            return made;
        };
    };
    client->postJsonMadeLater(1, "cpp", server.url("/made"), maker(true, "first"), 0);
    client->postJsonMadeLater(2, "cpp", server.url("/made"), maker(false, "unmade"), 0);
    client->postJson(3, "cpp", server.url("/made"), params(JsonValue("plain")), 0);
    ASSERT_TRUE(observer.waitForResults(3));
    const auto results = observer.results();
    EXPECT_EQ(results[0].code, kCurlOk);
    EXPECT_EQ(results[0].result.requestId, 1);
    EXPECT_EQ(results[1].code, -1);
    EXPECT_EQ(results[1].result.requestId, 2);
    EXPECT_EQ(results[1].result.body, "wrong data");
    EXPECT_EQ(results[2].result.requestId, 3);
    const auto requests = server.requests();
    // Two requests for three posts: the unmade one did not reach the server, and the one behind it
    // was not held up.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "first");
    EXPECT_EQ(requests[1].body, "plain");
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(makers.size(), 2u);
    // Both makers ran on one thread, and the next check shows that it is not the thread that
    // queued the posts.
    EXPECT_EQ(makers[0], makers[1]);
    EXPECT_NE(makers[0], std::this_thread::get_id());
}

TEST_F(HttpTransferClientTest, AnyStatusIsATransferAndSameIdsBothReport) {
    server.setReply("/fail", {500, "boom"});
    client->postJson(3, "event", server.url("/fail"), params(JsonValue("a")), 0);
    client->postJson(3, "event", server.url("/fail"), params(JsonValue("b")), 0);
    ASSERT_TRUE(observer.waitForResults(2));
    // To libcurl a 500 is a completed transfer, so the code is 0. Ids need not be unique: two
    // posts with id 3 give two answers.
    for (const auto& r : observer.results()) {
        EXPECT_EQ(r.code, kCurlOk);
        EXPECT_EQ(r.result.requestId, 3);
        EXPECT_EQ(r.result.body, "boom");
    }
}

// A transfer reports what is known of its end: libcurl's code and account of a failure, and
// the status of the server's answer, for a service that never answers, one that answers 500
// and one that closes mid-body, posted to and uploaded to alike.
TEST_F(HttpTransferClientTest, AFailureCarriesTheStatusAndLibcurlsAccount) {
    SilentTcpListener silent;
    ASSERT_TRUE(silent.listening());
    struct Row {
        std::string url;
        int code;
        int32_t status;
        const char* body;
        const char* errorPart;  // empty: no error text
    };
    // The index of a row serves as the request id of its post and its upload. The status is 0
    // where no answer came, and it stays 200 where the body broke off after the headers.
    const Row rows[] = {
        {silent.url("/log"), kCurlTimedOut, 0, "", "Operation too slow"},
        {server.url("/fail"), kCurlOk, 500, "boom", ""},
        {server.url("/cut"), kCurlPartialFile, 200, "", "transfer closed with 6 bytes remaining"},
    };
    server.setReply("/fail", {500, "boom"});
    // Announces 10 bytes and sends the 4 of "half", which leaves the 6 that libcurl's message
    // names.
    server.serveCutShort("/cut", "half", 10);
    HttpTransferClient::Settings settings;
    // libcurl averages the speed over a few seconds: a high floor trips within the second.
    settings.lowSpeedBytes = 1000000;
    settings.stallSec = 1;
    ClientPtr quick = makeClient(&observer, settings);
    const std::string wav = folder.file("clip.wav");
    ASSERT_TRUE(writeFile(wav, "RIFF"));
    for (size_t i = 0; i < std::size(rows); ++i) {
        quick->postJson(static_cast<uint32_t>(i), "t", rows[i].url, params(JsonValue("x")), 0);
        quick->uploadFile(static_cast<uint32_t>(i), rows[i].url, wav, JsonObject());
    }
    // Three rows, each posted and uploaded, make six answers.
    ASSERT_TRUE(observer.waitForResults(2 * std::size(rows)));

    for (const RecordingObserver::Result& got : observer.results()) {
        // Posts and uploads may overtake one another, so the row is found through the id and not
        // through the order of arrival.
        const Row& row = rows[got.result.requestId];
        SCOPED_TRACE(row.url + " " + got.result.kind);
        EXPECT_EQ(got.code, row.code);
        EXPECT_EQ(got.result.httpStatus, row.status);
        EXPECT_EQ(got.result.body, row.body);
        // An empty part asks for an empty error text. Searching for an empty string would succeed
        // with whatever text was there.
        if (*row.errorPart)
            EXPECT_NE(got.result.error.find(row.errorPart), std::string::npos) << got.result.error;
        else
            EXPECT_EQ(got.result.error, "");
    }
}

TEST_F(HttpTransferClientTest, AStalledPostTimesOutAndDoesNotBlockOtherTasks) {
    server.setStalled("/stall", true);
    HttpRequestParams p = params(JsonValue("x"));
    // Sets a limit of one second for the whole post, so the test need not wait for the client's
    // defaults.
    p.timeoutSec = 1;
    client->postJson(1, "event", server.url("/stall"), p, 0);
    // Makes sure the post is already hanging at the server before the download is queued;
    // otherwise the download might simply have run first.
    ASSERT_TRUE(server.waitForRequests("/stall", 1, kWaitMs));
    // The download task runs beside the stalled post.
    server.serveFile("/file", "content", 1000);
    client->downloadFile(2, 0, server.url("/file"), folder.file("file"));
    ASSERT_TRUE(observer.waitForResults(2));
    auto results = observer.results();
    // The download was queued second but is answered first, so it did not wait for the post to
    // time out.
    EXPECT_EQ(results[0].result.kind, "download");
    EXPECT_EQ(results[1].code, kCurlTimedOut);
    EXPECT_EQ(results[1].result.requestId, 1);
}

TEST_F(HttpTransferClientTest, UploadsTheFileAndFieldsAsMultipartParts) {
    const std::string path = folder.file("clip.wav");
    // Random bytes after the first four show that the content passes through unchanged, whatever
    // values it holds.
    const std::string content = "RIFF" + randomBytes(3000);
    writeFile(path, content);
    JsonObject fields;
    fields["lang"] = JsonValue("fi");
    fields["rate"] = number(16000);
    server.setReply("/speech2text", {200, "{\"text\":\"hei\"}"});
    client->uploadFile(5, server.url("/speech2text"), path, fields);
    ASSERT_TRUE(observer.waitForResults(1));

    auto results = observer.results();
    EXPECT_EQ(results[0].code, kCurlOk);
    EXPECT_EQ(results[0].result.requestId, 5);
    EXPECT_EQ(results[0].result.kind, "uploadfile");
    EXPECT_EQ(results[0].result.body, "{\"text\":\"hei\"}");
    EXPECT_TRUE(results[0].result.extra.isNull());

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // A search from the end limited to position 0 is a test for a prefix. The boundary that
    // follows differs from request to request.
    EXPECT_EQ(requests[0].header("content-type").rfind("multipart/form-data", 0), 0u);
    // One part for the file and one for each of the two fields.
    ASSERT_EQ(requests[0].parts.size(), 3u);
    const HttpTestServer::Part* file = requests[0].part("wav_file");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->content, content);
    // The part is named with the full local path, not just with the last component.
    EXPECT_EQ(file->fileName, path);
    ASSERT_NE(requests[0].part("lang"), nullptr);
    EXPECT_EQ(requests[0].part("lang")->content, "fi");
    ASSERT_NE(requests[0].part("rate"), nullptr);
    EXPECT_EQ(requests[0].part("rate")->content, "16000");
}

TEST_F(HttpTransferClientTest, StalledTransfersFailInsteadOfBlockingForever) {
    HttpTransferClient::Settings settings;
    // libcurl averages the speed over a few seconds: a high floor trips within the second.
    settings.lowSpeedBytes = 1000000;
    // The transfer ends once its speed has stayed under the floor for this many seconds. libcurl
    // reports that with the same code as an overall time-out.
    settings.stallSec = 1;
    ClientPtr quick = makeClient(&observer, settings);
    const std::string path = folder.file("clip.wav");
    writeFile(path, "RIFF");
    server.setStalled("/speech2text", true);
    quick->uploadFile(1, server.url("/speech2text"), path, JsonObject());
    ASSERT_TRUE(observer.waitForResults(1));
    EXPECT_EQ(observer.results()[0].code, kCurlTimedOut);

    // A download has no overall time-out; the low-speed limit ends it (and its file query).
    server.setStalled("/pkg.zip", true);
    quick->downloadFile(2, 0, server.url("/pkg.zip"), folder.file("pkg.zip"));
    ASSERT_TRUE(observer.waitForResults(2));
    EXPECT_EQ(observer.results()[1].code, kCurlTimedOut);
}

TEST_F(HttpTransferClientTest, DownloadsWriteTheFileAndItsMetadata) {
    const std::string content = randomBytes(5000);
    server.serveFile("/pkg.zip", content, 1700000000);
    const std::string local = folder.file("pkg.zip");
    // The arguments after the URL's neighbours matter here: 4 is the request id and 9 the request
    // type, and both come back in the answer.
    client->downloadFile(4, 9, server.url("/pkg.zip"), local);
    ASSERT_TRUE(observer.waitForResults(1));
    expectDownloadAnswer(observer.results()[0], kCurlOk, 4, 9, local);
    EXPECT_EQ(readFile(local), content);
    // The metadata file is the local path with "config" appended and no dot between, here
    // pkg.zipconfig. It holds the server's file time and length, which a later download compares
    // before it resumes.
    EXPECT_EQ(readFile(local + "config"),
              "{\"file_name\":\"\",\"last_modified_time\":1700000000,\"file_length\":5000.0}");
    auto requests = server.requests();
    // A download makes two requests: a HEAD that asks for the time and length, then the GET.
    // Without a partial file the GET carries no range.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_FALSE(requests[1].hasHeader("range"));
}

TEST_F(HttpTransferClientTest, DownloadsResumeOnlyWhileTheServerFileIsUnchanged) {
    const std::string content = randomBytes(4000);
    const std::string local = folder.file("pkg.zip");
    // Time and length equal what the server will report for the file, which is the condition for
    // resuming.
    const std::string meta =
        "{\"file_name\":\"\",\"last_modified_time\":1700000000,\"file_length\":4000.0}";
    server.serveFile("/pkg.zip", content, 1700000000);

    // Unchanged: the first 1500 bytes stay and the rest is asked for.
    writeFile(local, content.substr(0, 1500));
    writeFile(local + "config", meta);
    client->downloadFile(1, 0, server.url("/pkg.zip"), local);
    ASSERT_TRUE(observer.waitForResults(1));
    EXPECT_EQ(observer.results()[0].code, kCurlOk);
    EXPECT_EQ(server.requests().back().header("range"), "bytes=1500-");
    EXPECT_EQ(readFile(local), content);

    // Changed on the server: the partial file is dropped and the download starts at 0.
    const std::string newer = randomBytes(4100);
    server.serveFile("/pkg.zip", newer, 1700000500);
    writeFile(local, content.substr(0, 1500));
    writeFile(local + "config", meta);
    client->downloadFile(2, 0, server.url("/pkg.zip"), local);
    ASSERT_TRUE(observer.waitForResults(2));
    EXPECT_EQ(observer.results()[1].code, kCurlOk);
    EXPECT_FALSE(server.requests().back().hasHeader("range"));
    EXPECT_EQ(readFile(local), newer);

    // Already complete: nothing more is fetched and the download succeeds.
    const size_t before = server.requestCount("/pkg.zip");
    client->downloadFile(3, 0, server.url("/pkg.zip"), local);
    ASSERT_TRUE(observer.waitForResults(3));
    EXPECT_EQ(observer.results()[2].code, kCurlOk);
    EXPECT_EQ(server.requestCount("/pkg.zip"), before + 1);  // only the file query
    EXPECT_EQ(readFile(local), newer);
}

TEST_F(HttpTransferClientTest, AnUnreachableServerKeepsThePartialDownload) {
    const std::string local = folder.file("pkg.zip");
    const std::string meta =
        "{\"file_name\":\"\",\"last_modified_time\":1700000000,\"file_length\":4000.0}";
    writeFile(local, "partial");
    writeFile(local + "config", meta);
    const std::string url = server.url("/pkg.zip");
    // The address was taken while the server was running; from here on nothing answers there.
    server.stop();
    client->downloadFile(1, 0, url, local);
    ASSERT_TRUE(observer.waitForResults(1));
    // Only failure is required, not a certain code, as the way a connection fails can differ
    // between systems.
    EXPECT_NE(observer.results()[0].code, kCurlOk);
    // The file and its metadata both stay as they were. Without an answer the client cannot know
    // that they are outdated, and a later call can still resume from them.
    EXPECT_EQ(readFile(local), "partial");
    EXPECT_EQ(readFile(local + "config"), meta);
}

TEST_F(HttpTransferClientTest, ADownloadThatCannotOpenItsFileIsAnsweredAsFailed) {
    server.serveFile("/pkg.zip", randomBytes(2000), 1700000000);
    // The parent folder is missing, and the client is not expected to create it.
    const std::string local = folder.file("no-such-folder/pkg.zip");
    client->downloadFile(7, 3, server.url("/pkg.zip"), local);
    ASSERT_TRUE(observer.waitForResults(1));
    expectDownloadAnswer(observer.results()[0], kCurlWriteError, 7, 3, local);
    EXPECT_FALSE(std::filesystem::exists(local));
    EXPECT_EQ(server.requestCount("/pkg.zip"), 1u);  // only the file query
}

// A transfer whose libcurl handle cannot be made is answered as failed, whatever its kind, and
// sends nothing.
TEST_F(HttpTransferClientTest, ATransferWithoutAHandleIsAnsweredAsFailed) {
    HttpTransferClient::Settings settings;
    // Stands in for libcurl's own function, which returns null when it cannot make a handle.
    settings.makeHandle = [] { return static_cast<CURL*>(nullptr); };
    ClientPtr handleless = makeClient(&observer, settings);
    const std::string wav = folder.file("clip.wav");
    ASSERT_TRUE(writeFile(wav, "RIFF"));
    server.serveFile("/pkg.zip", "zip", 1000);

    handleless->postJson(1, "event", server.url("/post"), params(JsonValue("x")), 0);
    handleless->uploadFile(2, server.url("/speech2text"), wav, JsonObject());
    handleless->downloadFile(3, 4, server.url("/pkg.zip"), folder.file("pkg.zip"));
    ASSERT_TRUE(observer.waitForResults(3));

    struct Row {
        int32_t requestId;
        int32_t requestType;
        const char* kind;
    };
    // The post and the upload were given no request type and report 0; the download reports the 4
    // it was called with.
    const Row rows[] = {{1, 0, "event"}, {2, 0, "uploadfile"}, {3, 4, "download"}};
    std::vector<RecordingObserver::Result> results = observer.results();
    ASSERT_EQ(results.size(), std::size(rows));
    // The three transfers may end in varying order, so they are sorted by id before the rows are
    // compared.
    std::sort(results.begin(), results.end(), [](const auto& a, const auto& b) {
        return a.result.requestId < b.result.requestId;
    });
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(results[i].code, kCurlFailedInit) << rows[i].kind;
        EXPECT_EQ(results[i].result.requestId, rows[i].requestId);
        EXPECT_EQ(results[i].result.requestType, rows[i].requestType);
        EXPECT_EQ(results[i].result.kind, rows[i].kind);
        EXPECT_EQ(results[i].result.body, "");
    }
    // Not even the download's file query went out, since that needs a handle too.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpTransferClientTest, DownloadProgressComesAtMostOnceASecond) {
    const std::string content = randomBytes(24000);
    // 1000 bytes every 100 ms make 24 steps for 24000 bytes.
    server.serveFile("/slow.bin", content, 1000, {1000, 100});  // about 2.4 s
    client->downloadFile(6, 0, server.url("/slow.bin"), folder.file("slow.bin"));
    ASSERT_TRUE(observer.waitForResults(1));
    EXPECT_EQ(observer.results()[0].code, kCurlOk);
    auto progress = observer.progress();
    // A run of 2.4 s touches three or four seconds of the clock. Four is therefore the upper
    // bound, and two leaves room for a call that does not come.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_LE(progress.size(), 4u);
    for (size_t i = 0; i < progress.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(progress[i].requestId, 6u);
        EXPECT_EQ(progress[i].total, 24000.0);
        EXPECT_LE(progress[i].now, 24000.0);
        if (i > 0) {
            // Strictly rising whole seconds mean that no two calls shared one; comparing the time
            // between calls would be a different rule.
            EXPECT_GT(progress[i].wallSecond, progress[i - 1].wallSecond);
            EXPECT_GE(progress[i].now, progress[i - 1].now);
        }
    }
}

TEST_F(HttpTransferClientTest, ACancelledDownloadAbortsAndKeepsItsPart) {
    const std::string content = randomBytes(100000);
    server.serveFile("/big.bin", content, 1000, {1000, 50});  // about 5 s when not cancelled
    const std::string local = folder.file("big.bin");
    client->downloadFile(8, 0, server.url("/big.bin"), local);
    // Waits until data is flowing, so the cancel meets a running transfer and not one that is
    // still queued.
    ASSERT_TRUE(server.waitForBytesServed("/big.bin", 2000, kWaitMs));
    // addRequestId is the cancel: it marks the transfer with this id, which then ends with
    // libcurl's code for an abort by callback.
    client->addRequestId(8);
    client->addRequestId(8);  // once is enough
    ASSERT_TRUE(observer.waitForResults(1));
    auto results = observer.results();
    EXPECT_EQ(results[0].code, kCurlAborted);
    EXPECT_EQ(results[0].result.requestId, 8);
    const std::string part = readFile(local);
    EXPECT_GT(part.size(), 0u);
    EXPECT_LT(part.size(), content.size());
    // What was kept is an unbroken beginning of the file, the form that a resumed download builds
    // on.
    EXPECT_EQ(part, content.substr(0, part.size()));
}

TEST_F(HttpTransferClientTest, ReleasingTheClientAbortsARunningDownload) {
    server.serveFile("/big.bin", randomBytes(100000), 1000, {1000, 100});  // about 10 s
    client->downloadFile(1, 0, server.url("/big.bin"), folder.file("big.bin"));
    // The release has to happen in the middle of the transfer; before the first bytes it would
    // prove less.
    ASSERT_TRUE(server.waitForBytesServed("/big.bin", 1000, kWaitMs));
    const auto start = std::chrono::steady_clock::now();
    // Gives up the fixture's reference, which ends the client. The remaining download would take
    // about 10 s, so finishing within 5 shows that it was cut off and not waited for.
    client = ClientPtr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(HttpTransferClientTest, AnEndlessAnswerEndsAtItsBound) {
    constexpr size_t kBound = 1024 * 1024;
    HttpTransferClient::Settings settings;
    // Limits the answer to a post. Downloads take their own bound as the last argument of
    // downloadFile.
    settings.maxAnswerBytes = kBound;
    ClientPtr bounded = makeClient(&observer, settings);
    server.serveEndless("/endless");

    bounded->postJson(1, "t", server.url("/endless"), params(JsonValue("x")), 0);
    ASSERT_TRUE(observer.waitForResults(1));
    EXPECT_EQ(observer.results()[0].code, kCurlWriteError);
    // The part received before the bound is not passed on, so an observer cannot mistake it for a
    // whole answer.
    EXPECT_EQ(observer.results()[0].result.body, "");

    const std::string local = folder.file("endless.bin");
    bounded->downloadFile(2, 0, server.url("/endless"), local, kBound);
    ASSERT_TRUE(observer.waitForResults(2));
    EXPECT_EQ(observer.results()[1].code, kCurlWriteError);
    // Longer than allowed is not the file: nothing of it stays.
    EXPECT_FALSE(std::filesystem::exists(local));
    EXPECT_FALSE(std::filesystem::exists(local + "config"));
    // libcurl stopped reading: the server wrote little more than the socket buffers hold.
    EXPECT_LT(server.bytesServed("/endless"), 64 * kBound);

    // An announced length beyond the bound is refused before any byte is written.
    server.serveFile("/big.bin", randomBytes(kBound + 1), 1000);
    bounded->downloadFile(3, 0, server.url("/big.bin"), local, kBound);
    ASSERT_TRUE(observer.waitForResults(3));
    EXPECT_NE(observer.results()[2].code, kCurlOk);
    EXPECT_FALSE(std::filesystem::exists(local));
}

TEST_F(HttpTransferClientTest, AResumedDownloadAlreadyPastItsBoundFails) {
    // A partial file of an unchanged server file, longer than this call allows: resuming it
    // would make the file longer still.
    constexpr uint64_t kBound = 1000;
    // The server's file has 3000 bytes, 2000 are already here, and the call allows 1000. The
    // matching metadata makes the client take the resume path.
    const std::string content = randomBytes(3000);
    const std::string local = folder.file("pkg.zip");
    server.serveFile("/pkg.zip", content, 1700000000);
    writeFile(local, content.substr(0, 2000));
    writeFile(local + "config",
              "{\"file_name\":\"\",\"last_modified_time\":1700000000,\"file_length\":3000.0}");
    client->downloadFile(1, 0, server.url("/pkg.zip"), local, kBound);
    ASSERT_TRUE(observer.waitForResults(1));
    EXPECT_EQ(observer.results()[0].code, kCurlWriteError);
    // Unlike after a lost connection, the part and its metadata are both removed, so the next call
    // does not run into the same state again.
    EXPECT_FALSE(std::filesystem::exists(local));
    EXPECT_FALSE(std::filesystem::exists(local + "config"));
}

TEST_F(HttpTransferClientTest, DownloadsFollowAHandfulOfRedirectsAndNoMore) {
    const std::string content = randomBytes(3000);
    server.serveFile("/file", content, 1000);
    // Five hops to the file, and a loop.
    for (int hop = 1; hop <= 5; ++hop)
        server.setRedirect("/hop" + std::to_string(hop),
                           server.url(hop == 5 ? "/file" : "/hop" + std::to_string(hop + 1)));
    server.setRedirect("/loop", server.url("/loop"));
    const std::string local = folder.file("file");
    client->downloadFile(1, 0, server.url("/hop1"), local);
    ASSERT_TRUE(observer.waitForResults(1));
    EXPECT_EQ(observer.results()[0].code, kCurlOk);
    EXPECT_EQ(readFile(local), content);

    client->downloadFile(2, 0, server.url("/loop"), folder.file("loop"));
    ASSERT_TRUE(observer.waitForResults(2));
    EXPECT_EQ(observer.results()[1].code, kCurlTooManyRedirects);
    size_t gets = 0;
    // Counts the GETs alone, because the HEAD of the file query goes round the same loop.
    for (const HttpTestServer::Request& request : server.requests())
        gets += request.path == "/loop" && request.method == "GET";
    EXPECT_EQ(gets, 6u);  // the first request and five redirects
}

namespace {

// Keeps the TLS server, the lookup server, the certificates and the movable clock together.
// Clients are made inside the tests from settings(), so they are gone before the members they
// refer to.
class HttpsTransferTest : public ::testing::Test {
protected:
    static constexpr const char* kPinnedHost = "speech.orvokit.test";

    void SetUp() override {
        ASSERT_TRUE(certificates.create(folder.path(), {"DNS:" + std::string(kPinnedHost),
                                                        "IP:127.0.0.1"}));
        tlsServer = std::make_unique<HttpTestServer>(certificates.certFile(),
                                                     certificates.keyFile());
        ASSERT_TRUE(tlsServer->start());
        ASSERT_TRUE(dnsServer.start());
        // Only the last of the two addresses is the test server's, so a client that picked the
        // first would not get its answer.
        dnsServer.setDnsAnswer(kPinnedHost, {"10.255.0.1", "127.0.0.1"}, 100);
        // Leads to the same server under a name that its certificate does not hold.
        dnsServer.setDnsAnswer("wrong.orvokit.test", {"127.0.0.1"}, 100);
    }

    HttpTransferClient::Settings settings(const std::string& domain = kPinnedHost) {
        HttpTransferClient::Settings s;
        s.caFile = certificates.caFile();
        s.dnsResolver = "127.0.0.1:" + std::to_string(dnsServer.port());
        s.dnsDomain = domain;
        // The client reads this clock instead of the system's, so a test can let a time to live
        // run out without waiting. The function refers to the fixture, which must outlive the
        // client.
        s.wallClockMicros = [this] { return clockMicros.load(); };
        return s;
    }

    // Turns a post into a call that waits. The number of answers so far serves as the request id
    // and as the index of the new answer, which works while one transfer runs at a time. -100
    // marks a missing answer and is neither a libcurl code nor the client's -1.
    int post(HttpTransferClient& client, const std::string& url) {
        HttpRequestParams p;
        p.data = JsonValue("x");
        const size_t before = observer.results().size();
        client.postJson(static_cast<uint32_t>(before), "t", url, p, 0);
        if (!observer.waitForResults(before + 1))
            return -100;
        return observer.results()[before].code;
    }

    ScratchFolder folder{"orvo_https"};
    TestCertificates certificates;
    std::unique_ptr<HttpTestServer> tlsServer;
    HttpTestServer dnsServer;
    // Atomic, so that a client may read the time on one of its threads while the test moves it.
    std::atomic<int64_t> clockMicros{1700000000LL * 1000000};
    RecordingObserver observer;
};

} // namespace

TEST_F(HttpsTransferTest, VerifiesTheServerCertificate) {
    ClientPtr trusting = makeClient(&observer, settings());
    EXPECT_EQ(post(*trusting, tlsServer->url("/hello")), kCurlOk);
    // A name the certificate does not hold.
    EXPECT_EQ(post(*trusting, tlsServer->url("/hello", "localhost")), kCurlPeerFailedVerification);

    HttpTransferClient::Settings untrusting = settings();
    untrusting.caFile.clear();  // the system store does not know the test authority
    ClientPtr stranger = makeClient(&observer, untrusting);
    EXPECT_EQ(post(*stranger, tlsServer->url("/hello")), kCurlPeerFailedVerification);
    // Both refusals came during the TLS handshake, before a request was sent, so the server counts
    // just the first post.
    EXPECT_EQ(tlsServer->requestCount("/hello"), 1u);
}

TEST_F(HttpsTransferTest, HttpDnsPinsTheAddressAndKeepsTheHostName) {
    ClientPtr client = makeClient(&observer, settings());
    const std::string url = tlsServer->url("/speech2text", kPinnedHost);
    std::string resolved = url;
    client->httpDnsResolve(resolved);
    // The URL is left as it was: the client remembers the address itself. Host header and
    // certificate check thus keep using the name.
    EXPECT_EQ(resolved, url);
    EXPECT_EQ(dnsServer.requestCount(HttpTestServer::kDnsPath), 1u);
    auto query = dnsServer.requests().back();
    EXPECT_EQ(query.target, std::string(HttpTestServer::kDnsPath) + "?ws_domain=" + kPinnedHost +
                                "&ws_ret_type=json&ws_cli_IP=");
    // The last address of the answer is used, under the certificate's name.
    EXPECT_EQ(post(*client, resolved), kCurlOk);
    EXPECT_EQ(tlsServer->requests().back().header("host"),
              std::string(kPinnedHost) + ":" + std::to_string(tlsServer->port()));

    // Cached for three quarters of the 100 s time to live.
    clockMicros += 74LL * 1000000;
    client->httpDnsResolve(resolved);
    EXPECT_EQ(dnsServer.requestCount(HttpTestServer::kDnsPath), 1u);
    clockMicros += 1LL * 1000000;
    client->httpDnsResolve(resolved);
    EXPECT_EQ(dnsServer.requestCount(HttpTestServer::kDnsPath), 2u);
}

TEST_F(HttpsTransferTest, TheAddressIsAskedAgainOnceThreeQuartersOfItsTimeToLiveHaveGone) {
    // Whole seconds elapsed against the exact three quarters: 7 s of a 10 s time to live is
    // not yet 7.5 s.
    struct Case {
        int ttl;
        int64_t stillCachedAfterSec;
        int64_t askedAgainAfterSec;
    };
    // Three quarters of 10, 3 and 1 s are 7.5, 2.25 and 0.75. Whole-number division would round
    // these down to 7, 2 and 0 and ask again too early.
    const Case cases[] = {{10, 7, 8}, {3, 2, 3}, {1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ttl);
        dnsServer.setDnsAnswer(kPinnedHost, {"127.0.0.1"}, c.ttl);
        // A new client starts without a stored address, so its first lookup is sure to reach the
        // server.
        ClientPtr client = makeClient(&observer, settings());
        std::string url = tlsServer->url("/speech2text", kPinnedHost);
        const size_t before = dnsServer.requestCount(HttpTestServer::kDnsPath);
        // The clock is not set back between cases, so the steps are counted from where it stands
        // now.
        const int64_t start = clockMicros.load();
        client->httpDnsResolve(url);
        clockMicros = start + c.stillCachedAfterSec * 1000000;
        client->httpDnsResolve(url);
        EXPECT_EQ(dnsServer.requestCount(HttpTestServer::kDnsPath), before + 1);
        clockMicros = start + c.askedAgainAfterSec * 1000000;
        client->httpDnsResolve(url);
        EXPECT_EQ(dnsServer.requestCount(HttpTestServer::kDnsPath), before + 2);
    }
}

TEST_F(HttpsTransferTest, APinnedAddressStillChecksTheHostName) {
    ClientPtr client = makeClient(&observer, settings("wrong.orvokit.test"));
    std::string url = tlsServer->url("/speech2text", "wrong.orvokit.test");
    client->httpDnsResolve(url);
    // The address leads to a listening server, yet the transfer fails: the certificate is checked
    // against the name in the URL, not against the address.
    EXPECT_EQ(post(*client, url), kCurlPeerFailedVerification);
    EXPECT_EQ(tlsServer->requestCount("/speech2text"), 0u);
}

TEST_F(HttpsTransferTest, AnHttpsDownloadIsRedirectedToHttpsOnly) {
    HttpTestServer plain;
    ASSERT_TRUE(plain.start());
    const std::string content = randomBytes(2000);
    plain.serveFile("/file", content, 1000);
    tlsServer->serveFile("/file", content, 1000);
    tlsServer->setRedirect("/to-http", plain.url("/file"));
    tlsServer->setRedirect("/to-https", tlsServer->url("/file"));
    ClientPtr client = makeClient(&observer, settings());

    client->downloadFile(1, 0, tlsServer->url("/to-http"), folder.file("a"));
    ASSERT_TRUE(observer.waitForResults(1));
    EXPECT_EQ(observer.results()[0].code, kCurlUnsupportedProtocol);
    // Neither the file query nor the download itself moved from https to the plain server.
    EXPECT_EQ(plain.requestCount("/file"), 0u);

    client->downloadFile(2, 0, tlsServer->url("/to-https"), folder.file("b"));
    ASSERT_TRUE(observer.waitForResults(2));
    EXPECT_EQ(observer.results()[1].code, kCurlOk);
    EXPECT_EQ(readFile(folder.file("b")), content);

    // A plain request may move to https.
    plain.setRedirect("/up", tlsServer->url("/file"));
    client->downloadFile(3, 0, plain.url("/up"), folder.file("c"));
    ASSERT_TRUE(observer.waitForResults(3));
    EXPECT_EQ(observer.results()[2].code, kCurlOk);
}

TEST_F(HttpsTransferTest, AFailedLookupPinsNothingAndAsksAgain) {
    // A well-formed answer without an entry for the domain.
    dnsServer.setReply(HttpTestServer::kDnsPath, {200, "{\"data\":{}}"});
    ClientPtr client = makeClient(&observer, settings());
    std::string url = tlsServer->url("/speech2text", kPinnedHost);
    const std::string before = url;
    client->httpDnsResolve(url);
    client->httpDnsResolve(url);
    EXPECT_EQ(url, before);
    // Two calls, two lookups: a failure is not stored, so the next call tries again.
    EXPECT_EQ(dnsServer.requestCount(HttpTestServer::kDnsPath), 2u);
}

TEST_F(HttpTransferClientTest, OnlyANumericAddressFromTheLookupIsPinned) {
    // The pin moves the server's own 127.0.0.1 to 127.0.0.2, where nothing listens.
    constexpr int kCurlCouldNotConnect = 7;
    // 100000 nested arrays would exhaust the stack of a parser that recurses without a limit on
    // depth.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        std::string answer;
        int expectedCode;
    };
    const std::vector<Case> cases = {
        {R"({"data":{"svc.test":{"ips":["127.0.0.3","127.0.0.2"],"ttl":100}}})", kCurlCouldNotConnect},
        {R"({"data":{"svc.test":{"ips":["127.0.0.2:80:127.0.0.3"],"ttl":100}}})", kCurlOk},
        {R"({"data":{"svc.test":{"ips":["evil.example"],"ttl":100}}})", kCurlOk},
        {R"({"data":{"svc.test":{"ips":["127.0.0.2"],"ttl":"100"}}})", kCurlOk},
        {R"({"data":{"other.test":{"ips":["127.0.0.2"],"ttl":100}}})", kCurlOk},
        {R"({"data":{}})", kCurlOk},
        {"not json", kCurlOk},
        {deep, kCurlOk},
    };
    HttpTransferClient::Settings settings;
    settings.dnsResolver = "127.0.0.1:" + std::to_string(server.port());
    settings.dnsDomain = "svc.test";
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        server.setReply(HttpTestServer::kDnsPath, {200, cases[i].answer});
        // A new observer and client for each answer, so that an address pinned in one round cannot
        // reach the next. The observer is declared first and so outlives the client.
        RecordingObserver results;
        ClientPtr resolving = makeClient(&results, settings);
        std::string url = server.url("/speech2text");
        resolving->httpDnsResolve(url);
        resolving->postJson(1, "t", url, params(JsonValue("x")), 0);
        ASSERT_TRUE(results.waitForResults(1));
        EXPECT_EQ(results.results()[0].code, cases[i].expectedCode);
    }
}

namespace {

// Makes libcurl handles for a client, and can hold one call on its thread until the test lets
// it go, so a transfer is known to be starting when the test acts; the held call then gives a
// real handle or none.
class HeldHandleMaker {
public:
    // The call after `skipped` more calls is held.
    void holdCall(int skipped, bool giveHandle) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counts down with each handle request: 0 holds the next call and 1 the one after it.
        // Below zero nothing is held, which is also the state before the first holdCall.
        callsToHold_ = skipped;
        giveHandle_ = giveHandle;
        // Clears both marks of the previous round; a leftover released_ would let the held call
        // through at once.
        held_ = released_ = false;
    }
    bool waitHeld() {
        // True means that the client's thread is parked inside the maker, so what the test does
        // next happens while the transfer is starting.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return held_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // The function refers to this object, which must therefore outlive the client that holds it.
    std::function<CURL*()> maker() {
        return [this]() -> CURL* {
            std::unique_lock<std::mutex> lock(mutex_);
            // With a count of 1, the first call sees 1, lowers it to 0 and returns a real handle.
            // The second sees 0, lowers it to -1 and is held. Later calls see -1 and pass.
            if (callsToHold_ < 0 || callsToHold_-- > 0)
                return curl_easy_init();
            held_ = true;
            changed_.notify_all();
            // Waiting gives up the mutex, so release() can take it. There is no time-out: the
            // thread stays here until the test calls release().
            changed_.wait(lock, [&] { return released_; });
            return giveHandle_ ? curl_easy_init() : nullptr;
        };
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int callsToHold_ = -1;
    bool giveHandle_ = true;
    bool held_ = false;
    bool released_ = false;
};

} // namespace

// A cancel applies to the transfer with its id queued or running when it is made: one that
// ends without reaching a progress call, or ended before the cancel came, leaves nothing
// behind that would abort a later transfer reusing the id.
TEST_F(HttpTransferClientTest, ACancelNeverReachesALaterTransferWithTheSameId) {
    enum class Kind { kUpload, kDownload };
    struct Row {
        const char* what;
        Kind kind;
        int heldCallsSkipped;  // a download's file query takes a handle on the caller's thread
        bool giveHandle;
        bool cancelAfterTheEnd;
        int firstCode;
    };
    // The first three rows cancel during the start, and the transfer then fails by itself: no
    // handle for two of them, a missing folder for the third. The last two cancel after a success.
    // For a download one call is skipped, as holding its file query would block the test thread
    // itself.
    const Row rows[] = {
        {"upload without a handle", Kind::kUpload, 0, false, false, kCurlFailedInit},
        {"download without a handle", Kind::kDownload, 1, false, false, kCurlFailedInit},
        {"download without its file", Kind::kDownload, 1, true, false, kCurlWriteError},
        {"upload cancelled after its end", Kind::kUpload, -1, true, true, kCurlOk},
        {"download cancelled after its end", Kind::kDownload, -1, true, true, kCurlOk},
    };
    const std::string wav = folder.file("clip.wav");
    ASSERT_TRUE(writeFile(wav, "RIFF"));
    server.serveFile("/pkg.zip", randomBytes(2000), 1700000000);
    // Declared before the client, so it is still there when the client's threads ask for a last
    // handle.
    HeldHandleMaker handles;
    HttpTransferClient::Settings settings;
    settings.makeHandle = handles.maker();
    ClientPtr held = makeClient(&observer, settings);
    constexpr uint32_t kId = 5;
    size_t answers = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // An upload has no use for the local path, so the argument matters for downloads alone.
        const auto start = [&](const std::string& local) {
            if (row.kind == Kind::kUpload)
                held->uploadFile(kId, server.url("/speech2text"), wav, JsonObject());
            else
                held->downloadFile(kId, 0, server.url("/pkg.zip"), local);
        };
        if (row.cancelAfterTheEnd) {
            start(folder.file("first.zip"));
            // The answer has arrived, so the cancel that follows finds no transfer with this id.
            ASSERT_TRUE(observer.waitForResults(++answers));
            held->addRequestId(kId);
        } else {
            handles.holdCall(row.heldCallsSkipped, row.giveHandle);
            start(folder.file("no-such-folder/pkg.zip"));
            ASSERT_TRUE(handles.waitHeld());
            // The transfer is known to be running but has not reached a progress call, where a
            // cancel would take effect.
            held->addRequestId(kId);
            handles.release();
            ASSERT_TRUE(observer.waitForResults(++answers));
        }
        // The transfer's own outcome is reported, not the abort code.
        EXPECT_EQ(observer.results()[answers - 1].code, row.firstCode);
        // The file and its metadata are removed so that the next row with this name really
        // downloads, and does not find a finished file. Removing a name that does not exist does
        // nothing.
        std::filesystem::remove(folder.file("first.zip"));
        std::filesystem::remove(folder.file("first.zipconfig"));

        // The same id again, this time without a cancel. A mark left over from the first transfer
        // would end this one with the abort code.
        start(folder.file("second.zip"));
        ASSERT_TRUE(observer.waitForResults(++answers));
        EXPECT_EQ(observer.results()[answers - 1].code, kCurlOk);
        std::filesystem::remove(folder.file("second.zip"));
        std::filesystem::remove(folder.file("second.zipconfig"));
    }
}
