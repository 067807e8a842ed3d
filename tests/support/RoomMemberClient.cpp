/*
 * Plays one room member against a server: asks for the channel's configuration over the API,
 * connects a signalling session to the first line in the answer, then exchanges events and
 * acknowledgements on it. The manager does the sending, while api_ and signal_ record what comes
 * back, and the methods wait on their counts. join() runs getConfig() and the connection itself,
 * so it comes before request() and send(). Failures are reported through EXPECT_ checks, so the
 * calls go on and return empty values.
 */
#include "tests/support/RoomMemberClient.h"

#include "common/RapidJsonReader.h"
#include "room/channel/join/ChannelApiRequests.h"
#include "room/channel/join/JoinRoomBody.h"
#include "room/channel/join/RoomCheckAnswer.h"
#include "transport/UdpClientMgr.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

using Kind = RecordingSignalObserver::Kind;

} // namespace

RoomMemberClient::RoomMemberClient(const std::string& apiHost, const std::string& channelId,
                                   const std::string& userId)
    : userId_(userId), channelId_(channelId), apiHost_(apiHost), mgr_(UdpClientMgr::create()) {
    // EXPECT_ and not ASSERT_, since an ASSERT_ returns from its function and cannot be used in a
    // constructor.
    EXPECT_TRUE(mgr_->init(apiHost, 3000, 15));
}

RoomMemberClient::~RoomMemberClient() {
    // Runs before the members are destroyed, so api_ and signal_ are still alive while the manager
    // they were handed to shuts down.
    mgr_->fini();
    mgr_->Release();
}

ChannelSessionInfo RoomMemberClient::getConfig() {
    GetConfigQuery query;
    query.channelId = channelId_;
    query.userId = userId_;
    query.appId = "app";
    query.token = "token-of-" + userId_;
    query.channelType = channelTypeText(0);
    HttpApiRequest request;
    EXPECT_TRUE(makeGetConfigRequest(query, apiHost_, request));
    // Taken before sending, so the wait is for a new answer and not one left from an earlier call:
    // with 1 result already recorded it waits for 2.
    const size_t before = api_.count();
    EXPECT_TRUE(mgr_->sendRequest(&api_, request, false));
    if (!api_.waitFor(before + 1)) {
        ADD_FAILURE() << "no getconfig answer for " << userId_;
        return ChannelSessionInfo();
    }
    const HttpApiResponse response = api_.results().back().response;
    EXPECT_EQ("200", response.status);
    JsonValue answer;
    parseJsonWithRapidJson(response.body, answer);
    ChannelSessionInfo session;
    // The reader and the callback fill the same session object.
    const RoomCheckResult result = readCheckRoomAnswer(
        answer, session, [&](const JsonObject& a) { return parseSerialInfo(a, session); });
    EXPECT_EQ(0, result.result) << response.body;
    return session;
}

JsonArray RoomMemberClient::join() {
    const ChannelSessionInfo session = getConfig();
    if (session.signalLines.empty())
        return JsonArray();
    const SignalLineInfo& line = session.signalLines[0];
    // The channel id names the session here; send() and closeSession() reach it by that same id.
    EXPECT_TRUE(mgr_->connectSession(&signal_, channelId_, line.signal_udp_addr,
                                     static_cast<uint16_t>(line.signal_udp_port_msg)));
    EXPECT_TRUE(signal_.waitFor(Kind::Connected, 1));
    std::string body;
    JsonValue(joinBody(userId_, channelId_, session)).toJson(body);
    // The event's arguments are an array, so the body is wrapped as its single element.
    return request(kJoinRoomEvent, "[" + body + "]");
}

JsonObject RoomMemberClient::publishBody(const std::string& connectionId) {
    JsonObject body;
    body["audio"] = true;
    body["data"] = false;
    body["extensionId"] = connectionId;
    body["minVideoBW"] = int32_t{0};
    body["norecord"] = false;
    body["state"] = "ms";
    body["superversion"] = int32_t{1};
    return body;
}

std::string RoomMemberClient::publishArgs(const std::string& connectionId) {
    return "[" + jsonText(JsonValue(publishBody(connectionId))) + ", \"\"]";
}

JsonObject RoomMemberClient::joinBody(const std::string& userId, const std::string& channelId,
                                      const ChannelSessionInfo& session) {
    JoinRoomInputs inputs;
    inputs.userId = userId;
    inputs.channelId = channelId;
    inputs.joinInfo = "{}";
    inputs.serialId = session.serialId;
    inputs.joinSignalSign = session.joinSignalSign;
    inputs.location = session.location;
    inputs.sdkName = "C++ SDK";
    inputs.sdkVersion = "cpp 3.6.0";
    inputs.osVersion = "Linux";
    inputs.deviceModel = "pc";
    inputs.cpuArchitecture = "x86_64";
    return joinRoomBody(inputs);
}

JsonArray RoomMemberClient::request(const std::string& event, const std::string& args) {
    // Counted before the send, because the acknowledgement may arrive before the wait starts.
    const size_t before = signal_.count(Kind::Ack);
    send(event, args, true);
    EXPECT_TRUE(signal_.waitFor(Kind::Ack, before + 1)) << event;
    // The count covers acknowledgements of all events, so the match is on the event that was sent.
    // The loop runs to the end, so the latest match wins when an event was requested more than
    // once.
    for (const auto& e : signal_.events())
        if (e.kind == Kind::Ack && e.sent.event == event)
            last_ = e.message;
    EXPECT_EQ(event + "-ack", last_.event);
    return parsedArgs(last_.args);
}

void RoomMemberClient::send(const std::string& event, const std::string& args, bool needAck) {
    SignalMessage message;
    message.event = event;
    message.args = args;
    EXPECT_TRUE(mgr_->sendMessage(channelId_, message, needAck)) << event;
}

void RoomMemberClient::closeSession() {
    mgr_->closeSession(channelId_);
}

void RoomMemberClient::vanish() {
    // The destructor calls fini() again, so the manager has to accept a second call.
    mgr_->fini();
}

SignalMessage RoomMemberClient::notification(size_t index) {
    // The index starts at 0 and the count at 1: index 2 needs 3 notifications. After a missed
    // deadline the result is an empty message.
    EXPECT_TRUE(signal_.waitFor(Kind::Notify, index + 1)) << "notification " << index;
    std::vector<SignalMessage> received;
    for (const auto& e : signal_.events())
        if (e.kind == Kind::Notify)
            received.push_back(e.message);
    return index < received.size() ? received[index] : SignalMessage();
}

size_t RoomMemberClient::notificationCount() const {
    return signal_.count(Kind::Notify);
}

JsonArray RoomMemberClient::parsedArgs(const std::string& text) {
    JsonValue value;
    EXPECT_TRUE(parseJsonWithRapidJson(text, value)) << text;
    return value.asArray();
}

} // namespace orvo
