/*
 * Turns one API request, given as path, query text and caller address, into a Reply: a status, a
 * JSON body and a line for the event print. answer() picks the call by its path and parseQuery()
 * cuts the query into pairs; getConfig() or renewToken() then checks those pairs and builds the
 * body. A refusal travels as a "result" code under status 200, except for an unknown path, which
 * gets status 404. Nothing is kept between calls: the methods read the settings and the signer,
 * whose signature over channel id and user id RoomDirectory checks on joinRoom.
 */
#include "tools/roomserver/RoomApiAnswers.h"

#include "common/JsonValue.h"
#include "common/StringUtils.h"
#include "room/channel/join/ChannelApiRequests.h"
#include "room/ChannelErrors.h"
#include "room/ChannelIdRule.h"
#include "room/NetworkTestChannelId.h"
#include "room/OrvoTestChannelImpl.h"
#include "tools/roomserver/JsonBuild.h"

namespace orvo {

namespace {

// A client reads the "result" of a room check answer only when "course_addr",
// "join_signal_sign" and "user_info" are there as well; without them it takes the answer for
// a malformed one and never learns the code.
std::string refusalBody(int result, bool roomCheck) {
    JsonObject body;
    body["result"] = jsonNumber(result);
    if (roomCheck) {
        body["course_addr"] = JsonArray();
        body["join_signal_sign"] = "";
        body["user_info"] = JsonObject();
    }
    return jsonText(JsonValue(std::move(body)));
}

// A missing key and a key with an empty value both give the empty text, so a caller that must tell
// them apart looks into the map itself, as renewToken() does for "authkey" and "token".
std::string valueOf(const std::map<std::string, std::string>& pairs, const char* key) {
    auto found = pairs.find(key);
    return found == pairs.end() ? std::string() : found->second;
}

} // namespace

// The signer is held by reference, so it must outlive this object.
RoomApiAnswers::RoomApiAnswers(const JoinSigner& signer, Settings settings)
    : signer_(signer), settings_(std::move(settings)) {}

// Cuts at the first '=' of a piece, so "a=1&b=x=y" gives a = "1" and b = "x=y", and "k=" gives an
// empty value. An empty query is well formed and gives no pairs. When it returns false, `pairs`
// may hold the pieces read before the bad one, so the caller must not use them.
bool RoomApiAnswers::parseQuery(const std::string& query,
                                std::map<std::string, std::string>& pairs) {
    pairs.clear();
    if (query.empty())
        return true;
    for (const std::string& piece : splitString(query, "&")) {
        const size_t equals = piece.find('=');
        if (equals == std::string::npos || equals == 0)
            return false;
        // emplace() leaves an existing key alone and reports it in `second`, which is how a
        // repeated key is caught.
        if (!pairs.emplace(piece.substr(0, equals), piece.substr(equals + 1)).second)
            return false;
    }
    return true;
}

RoomApiAnswers::Reply RoomApiAnswers::answer(const std::string& path, const std::string& query,
                                             const std::string& clientAddress) const {
    Reply reply;
    const bool getconfig = path == kGetConfigPath;
    if (!getconfig && path != kRenewTokenPath) {
        reply.status = "404";
        reply.reason = "Not Found";
        reply.body = refusalBody(404, false);
        reply.line = "API " + path + " from " + clientAddress + ": no such call";
        return reply;
    }
    std::map<std::string, std::string> pairs;
    if (!parseQuery(query, pairs)) {
        reply.body = refusalBody(kResultMalformed, getconfig);
        reply.line = "API " + path + " from " + clientAddress + ": malformed query, refused";
        return reply;
    }
    return getconfig ? getConfig(pairs, clientAddress) : renewToken(pairs);
}

// The first check that fails decides the code: 400 for the user id, "restrict" or a channel type
// that is unknown or does not fit, 11001 for a bad channel id or a network-test room of another
// user. The body is built after the last check, so a refusal never carries a signature.
RoomApiAnswers::Reply RoomApiAnswers::getConfig(const std::map<std::string, std::string>& pairs,
                                                const std::string& clientAddress) const {
    Reply reply;
    const std::string channelId = valueOf(pairs, "channel_id");
    const std::string userId = valueOf(pairs, "user_id");
    // The client's own rule for its user id: a ':' would let its connection ids pass for
    // another member's.
    if (userId.empty() || !isSafeQueryValue(userId) || userId.find(':') != std::string::npos ||
        userId.size() > kMaxUserIdOrTokenBytes) {
        reply.body = refusalBody(kResultMalformed, true);
        reply.line = "getconfig for " + channelId + ": no usable user id, refused";
        return reply;
    }
    // The client's query always says "restrict=0" and its channel type: that of its profile,
    // or the network test's own one.
    const std::string channelType = valueOf(pairs, "channel_type");
    const bool testType = channelType == OrvoTestChannelImpl::kTestChannelType;
    if (valueOf(pairs, "restrict") != "0" ||
        (channelType != channelTypeText(0) && channelType != channelTypeText(1) && !testType)) {
        reply.body = refusalBody(kResultMalformed, true);
        reply.line = "getconfig of " + userId + " for " + channelId +
                     ": no \"restrict=0\" or no channel type, refused";
        return reply;
    }
    // A network-test room is made for its one user: the GUID of its id.
    const bool testRoom = isNetworkTestChannelId(channelId);
    // testRoom lets a network-test id pass even where it breaks the ordinary rule; the next check
    // then ties that id to its one user.
    if (!isValidChannelId(channelId) && !testRoom) {
        reply.body = refusalBody(kResultInvalidChannelId, true);
        reply.line = "getconfig of " + userId + ": channel id is not 1 to 64 letters or digits, "
                     "refused";
        return reply;
    }
    if (testRoom && userId != networkTestUserId(channelId)) {
        reply.body = refusalBody(kResultInvalidChannelId, true);
        reply.line = "getconfig of " + userId + " for network-test room " + channelId +
                     ": not the room's user, refused";
        return reply;
    }
    // The network test's channel type asks for its room, and only it does.
    if (testType != testRoom) {
        reply.body = refusalBody(kResultMalformed, true);
        reply.line = "getconfig of " + userId + " for " + channelId +
                     ": the channel type does not fit the room, refused";
        return reply;
    }
    const int port = settings_.signalPort;
    JsonObject line;
    line["name"] = "loopback";
    line["signal_tcp_addr"] = settings_.host;
    line["signal_tcp_port_msg"] = jsonNumber(port);
    line["signal_tcp_port_wss"] = jsonNumber(port);
    line["signal_udp_addr"] = settings_.host;
    line["signal_udp_port_msg"] = jsonNumber(port);
    line["api_addr"] = settings_.host;
    JsonObject location;
    location["country"] = "";
    location["province"] = "";
    location["city"] = "";
    location["isp"] = "loopback";
    location["self_ip"] = clientAddress;
    location["area_id"] = "";
    JsonObject body;
    body["result"] = jsonNumber(0);
    body["serial_id"] = channelId;
    body["serial_type"] = jsonNumber(0);
    body["company_id"] = "loopback";
    body["company_type"] = jsonNumber(0);
    body["course_addr"] = JsonArray{JsonValue(std::move(line))};
    // The same pair must come back in joinRoom as "roomId" and "userId", or
    // RoomDirectory::joinRefusal() finds that the signature does not match.
    body["join_signal_sign"] = signer_.sign(channelId, userId);
    body["user_info"] = std::move(location);
    // A span in seconds taken from the settings, not a clock time.
    body["expire_ts"] = jsonNumber(settings_.tokenSeconds);
    reply.body = jsonText(JsonValue(std::move(body)));
    reply.line = "getconfig of " + userId + " for " + channelId + ": signalling at " +
                 settings_.host + ":" + std::to_string(port) + ", token good for " +
                 std::to_string(settings_.tokenSeconds) + " s";
    return reply;
}

RoomApiAnswers::Reply RoomApiAnswers::renewToken(
    const std::map<std::string, std::string>& pairs) const {
    Reply reply;
    const std::string channelId = valueOf(pairs, "channel");
    const std::string userId = valueOf(pairs, "userid");
    // Channel and user id must have a value; for "authkey" and "token" the key alone is enough, so
    // an empty value passes.
    if (channelId.empty() || userId.empty() || pairs.find("authkey") == pairs.end() ||
        pairs.find("token") == pairs.end()) {
        reply.body = refusalBody(kResultMalformed, false);
        reply.line = "renewToken without channel, app id, user id or token, refused";
        return reply;
    }
    JsonObject body;
    body["result"] = jsonNumber(0);
    body["expirets"] = jsonNumber(settings_.tokenSeconds);
    reply.body = jsonText(JsonValue(std::move(body)));
    reply.line = "renewToken of " + userId + " in " + channelId + ": token good for " +
                 std::to_string(settings_.tokenSeconds) + " s";
    return reply;
}

} // namespace orvo
