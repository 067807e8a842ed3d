#pragma once

#include "tests/support/MessageTestServer.h"
#include "transport/HttpApiRequest.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvo {

// One request as the API host received it.
struct ApiTestHostReceived {
    HttpApiRequest request;
    MessageServer::Endpoint client;
};

// A loopback UDP API host: decodes "*UHTTP" requests with the project's request decoder and
// answers each path from a script, with the project's response encoder in the server role.
// Thread contract: any thread; answers go out on the server's thread.
class ApiTestHost : public MessageTestServer<ApiTestHostReceived> {
public:
    // How one request of a path is answered.
    struct Answer {
        std::string status = "200";
        std::string reason = "OK";
        std::string body = "{}";
        int delayMs = 0;          // real time before the answer goes out
        bool silent = false;      // no answer at all
        bool twice = false;       // the same answer twice
        bool staleFirst = false;  // first an answer carrying the previous request's id
        int lengthSkew = 0;       // +1/-1: one byte more or less than the lengths describe
    };
    using Received = ApiTestHostReceived;

    // Binds `address`:`port`; check bound().
    explicit ApiTestHost(const std::string& address, uint16_t port = 3000);

    // Answers for the requests of `path`, in order; the last one repeats. Unscripted paths get
    // a plain "200".
    void script(const std::string& path, std::vector<Answer> answers);
    // Sends `answer` for `requestId` to `client` now.
    void answer(const MessageServer::Endpoint& client, uint64_t requestId,
                const Answer& answer);

    void onMessage(const MessageServer::Endpoint& client, uint8_t type,
                   const std::string& body) override;

private:
    static std::string encode(uint64_t requestId, const Answer& answer);

    // The answers of a scripted path and the id of its last request; unscripted paths keep
    // nothing, so a client naming ever new paths grows nothing here.
    struct Script {
        std::deque<Answer> answers;
        uint64_t lastRequestId = 0;
    };

    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_;
    MessageServer server_;  // last: its thread stops before the state above goes
};

} // namespace orvo
