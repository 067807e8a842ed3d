/*
 * Plays the API side for tests: it decodes each request that reaches its message server, picks the
 * next answer scripted for the path and sends it back, with faults such as delay, silence,
 * repetition or a wrong id if the answer asks for them. Scripts are shared between the test's
 * thread and the server's callbacks, so the mutex guards them.
 */
#include "tests/support/ApiTestHost.h"

#include "transport/HttpApiResponse.h"
#include "transport/MessagePacket.h"

namespace orvo {

ApiTestHost::ApiTestHost(const std::string& address, uint16_t port)
    : server_(this, address, port) {
    serveOn(server_);
}

void ApiTestHost::script(const std::string& path, std::vector<Answer> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces the answers but keeps the path's last request id, so a stale reply still works
    // after a new script.
    scripts_[path].answers = std::deque<Answer>(answers.begin(), answers.end());
}

std::string ApiTestHost::encode(uint64_t requestId, const Answer& answer) {
    HttpApiResponse response;
    response.requestId = requestId;
    response.status = answer.status;
    response.reason = answer.reason;
    response.body = answer.body;
    std::vector<uint8_t> bytes = response.encode();
    // Only the sign counts: 5 adds one byte just as 1 does. The change comes after encoding, so
    // the encoded fields do not reflect it.
    if (answer.lengthSkew > 0)
        bytes.push_back('x');
    else if (answer.lengthSkew < 0 && !bytes.empty())
        bytes.pop_back();
    return std::string(bytes.begin(), bytes.end());
}

void ApiTestHost::answer(const MessageServer::Endpoint& client, uint64_t requestId,
                         const Answer& answer) {
    server_.sendAfter(client, MessagePacket::kTypeApi, encode(requestId, answer), answer.delayMs);
}

void ApiTestHost::onMessage(const MessageServer::Endpoint& client, uint8_t type,
                            const std::string& body) {
    HttpApiRequest request;
    if (type != MessagePacket::kTypeApi ||
        !HttpApiRequest::decode(reinterpret_cast<const uint8_t*>(body.data()), body.size(),
                                request))
        return;
    // Stays a default answer when the path has no script or an empty one.
    Answer reply;
    uint64_t previousId = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = scripts_.find(request.path);
        if (found != scripts_.end()) {
            Script& script = found->second;
            if (!script.answers.empty()) {
                reply = script.answers.front();
                // The last answer is kept and repeats: a script of A, B answers A, B, B, B.
                if (script.answers.size() > 1)
                    script.answers.pop_front();
            }
            previousId = script.lastRequestId;
            script.lastRequestId = request.requestId;
        }
    }
    // Recorded before the silent check, so unanswered requests can be seen too.
    record(Received{request, client});
    if (reply.silent)
        return;
    // After requests 4 and 5 on a scripted path, the reply to 5 is sent first under id 4 and then
    // under 5.
    if (reply.staleFirst)
        answer(client, previousId, reply);
    answer(client, request.requestId, reply);
    if (reply.twice)
        answer(client, request.requestId, reply);
}

} // namespace orvo
