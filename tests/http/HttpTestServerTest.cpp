/*
 * Tests the test server itself with cpp-httplib clients, over plain HTTP and over TLS. A test
 * starts the server, tells it what to serve, sends requests and then reads the server's own record
 * of them. The last test uses several client threads, which share an atomic counter and are joined
 * before it is read.
 */
#include "tests/support/HttpTestServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificates.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace orvo;

// The fixture checked with an independent client, so transfer tests can trust it.
TEST(HttpTestServer, RecordsRequestsAndServesRangesWithFileTime) {
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    // The last number is the file time in Unix seconds; 784111777 is the date expected in
    // Last-Modified below.
    server.serveFile("/f.bin", "0123456789", 784111777);
    server.setReply("/teapot", {418, "short and stout"});

    httplib::Client client("127.0.0.1", server.port());
    auto head = client.Head("/f.bin");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->get_header_value("Content-Length"), "10");
    EXPECT_EQ(head->get_header_value("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
    auto ranged = client.Get("/f.bin", {{"Range", "bytes=4-"}});
    ASSERT_TRUE(ranged);
    EXPECT_EQ(ranged->status, 206);
    // Ten bytes from offset 4 to the end leave six.
    EXPECT_EQ(ranged->body, "456789");
    auto teapot = client.Post("/teapot?x=1", "body bytes", "text/plain");
    ASSERT_TRUE(teapot);
    EXPECT_EQ(teapot->status, 418);

    auto requests = server.requests();
    // The record keeps the order of arrival: HEAD, GET, POST. Index 1 is therefore the ranged
    // request.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].header("range"), "bytes=4-");
    EXPECT_EQ(requests[2].target, "/teapot?x=1");
    EXPECT_EQ(requests[2].body, "body bytes");
}

TEST(HttpTestServer, HttpsVerifiesAgainstTheTestAuthority) {
    ScratchFolder folder;
    TestCertificates certificates;
    // The client connects by address, so the certificate has to list the IP as well as the name.
    ASSERT_TRUE(certificates.create(folder.path(), {"DNS:localhost", "IP:127.0.0.1"}));
    HttpTestServer server(certificates.certFile(), certificates.keyFile());
    ASSERT_TRUE(server.start());

    httplib::SSLClient client("127.0.0.1", server.port());
    client.set_ca_cert_path(certificates.caFile().c_str());
    client.enable_server_certificate_verification(true);
    auto answer = client.Get("/hello");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "ok");
}

// Requests that reach a fresh server at once, one of them held, are each recorded and answered.
// (Under ThreadSanitizer this is where the library's own lazily made method table shows.)
TEST(HttpTestServer, AnswersRequestsThatArriveTogetherBesideAHeldOne) {
    constexpr int kClients = 8;
    constexpr int kWaitMs = 10000;
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    server.setStalled("/held", true);
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", server.port());
            const auto answer = client.Post(i == 0 ? "/held" : "/other", "body", "text/plain");
            // The answer is tested first, so a failed request counts as zero and its status is not
            // read.
            answered += answer && answer->status == 200 && answer->body == "ok";
        });
    // EXPECT rather than ASSERT: an early return would destroy joinable threads, which ends the
    // program.
    EXPECT_TRUE(server.waitForRequests("/held", 1, kWaitMs));
    // The other seven must arrive while the first is still held, which rules out a server that
    // handles one request at a time.
    EXPECT_TRUE(server.waitForRequests("/other", kClients - 1, kWaitMs));
    server.setStalled("/held", false);
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(answered.load(), kClients);
}
