/*
 * Turns the application's C strings into JSON bodies and hands them to the signalling transport
 * under a fixed event name. The usual path is a joined check, a log line, parsing of the JSON
 * arguments, building the body, then send, which goes through sendInRoom. The two translation
 * calls build no event of their own: one goes through setProperty, the other through sendChatMsg.
 * No message state is kept between calls.
 */
#include "room/channel/messages/RoomMessageSenders.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/messages/MessageArgs.h"

namespace orvo {
namespace {

constexpr char kDefaultTranslateLanguage[] = "zh-Hans";

} // namespace

void RoomMessageSenders::logInvoke(const char* method) const {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::" << method << core_.logIds();
}

int RoomMessageSenders::send(const char* event, JsonObject body) {
    const JsonValue value(std::move(body));
    // The message goes out inside sendInRoom's callback, not directly, because the channel may
    // have begun to leave since the caller's joined check. The lambda borrows event and value from
    // this frame.
    return sendInRoom(core_, [&] {
        return core_.signalling().sendSignalMessage(core_.roomId(), event, value, false, "");
    });
}

int RoomMessageSenders::setProperty(const char* id, const char* toID, const char* propertiesJson) {
    // The refusal comes before the log line and the parsing, so outside the room a call returns
    // the refusal code even when its JSON is malformed too, and writes no "[invoke]" line.
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    logInvoke("setProperty");
    JsonValue properties;
    // Malformed properties stop the call here, before a body exists, so nothing reaches the room.
    if (!parseOptionalJson(propertiesJson, properties))
        return kOrvoErrInvalidArgument;
    JsonObject body;
    body["id"] = textOrEmpty(id);
    body["toID"] = textOrEmpty(toID);
    body["properties"] = std::move(properties);
    return send("setProperty", std::move(body));
}

int RoomMessageSenders::sendChatMsg(const char* toID, const char* msg, const char* extraDataJson) {
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    logInvoke("sendChatMsg");
    JsonValue extraData;
    // The result is deliberately not tested: the chat text still goes out when its extra data is
    // malformed, and "extraData" is present in the body either way.
    parseOptionalJson(extraDataJson, extraData);
    JsonObject body;
    body["msg"] = textOrEmpty(msg);
    body["extraData"] = std::move(extraData);
    body["toID"] = textOrEmpty(toID);
    return send("sendChatMessage", std::move(body));
}

int RoomMessageSenders::pubMsg(const char* name, const char* id, const char* toID,
                               const char* dataJson, const char* associatedUserID,
                               const char* associatedMsgID, bool save,
                               const char* extraDataJson) {
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    logInvoke("pubMsg");
    JsonValue data;
    if (!parseOptionalJson(dataJson, data))
        return kOrvoErrInvalidArgument;
    const std::string nameText = textOrEmpty(name);
    const std::string idText = textOrEmpty(id);
    JsonObject body;
    body["name"] = nameText;
    body["toID"] = textOrEmpty(toID);
    // With name "board" and an empty or null id, the message goes out with id "board"; with id
    // "b1" it keeps "b1".
    body["id"] = idText.empty() ? nameText : idText;
    body["data"] = std::move(data);
    body["associatedUserID"] = textOrEmpty(associatedUserID);
    body["associatedMsgID"] = textOrEmpty(associatedMsgID);
    // The key's presence carries the meaning, its value is empty; a saved message must not have
    // the key at all.
    if (!save)
        body["do_not_save"] = "";
    JsonValue extraData;
    // Null, empty and malformed text all leave the key out, unlike sendChatMsg, which always sends
    // it.
    if (extraDataJson && *extraDataJson && parseJson(extraDataJson, extraData))
        body["extraData"] = std::move(extraData);
    return send("pubMsg", std::move(body));
}

int RoomMessageSenders::delMsg(const char* name, const char* id, const char* toID) {
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    logInvoke("delMsg");
    JsonObject body;
    body["name"] = textOrEmpty(name);
    body["toID"] = textOrEmpty(toID);
    body["id"] = textOrEmpty(id);
    return send("delMsg", std::move(body));
}

int RoomMessageSenders::delMsg2(const char* name, const char* id, const char* toID,
                                const char* dataJson) {
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    logInvoke("delMsg2");
    JsonValue data;
    if (!parseOptionalJson(dataJson, data))
        return kOrvoErrInvalidArgument;
    JsonObject body;
    body["name"] = textOrEmpty(name);
    body["toID"] = textOrEmpty(toID);
    body["id"] = textOrEmpty(id);
    body["data"] = std::move(data);
    // Same event as delMsg; the "data" member is the sole difference in the body.
    return send("delMsg", std::move(body));
}

int RoomMessageSenders::sendCustomMessage(const char* name, const char* dataJson) {
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    // No "[invoke]" line is written here; ServerRecordControl logs its own action before calling.
    JsonValue data;
    parseOptionalJson(dataJson, data);
    JsonObject body;
    body["name"] = textOrEmpty(name);
    body["data"] = std::move(data);
    return send("SDK_C2S", std::move(body));
}

int RoomMessageSenders::evictUser(const char* id, int reason) {
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    logInvoke("evictUser");
    JsonObject body;
    body["id"] = textOrEmpty(id);
    body["reason"] = static_cast<int32_t>(reason);
    return send("evictParticipant", std::move(body));
}

int RoomMessageSenders::setSignalServerTranslateLanguage(const char* id, const char* language) {
    // Written by the JSON writer: a quote in the language stays inside its string.
    JsonObject properties;
    properties["signalServerTranslateLanguage"] = textOrEmpty(language);
    // The temporary string lives until the whole call returns, so the pointer stays valid while
    // setProperty parses it. The joined check and the log line are setProperty's, so the log names
    // that method.
    return setProperty(id, "__all", jsonText(JsonValue(std::move(properties))).c_str());
}

int RoomMessageSenders::requestChatTranslation(const char* msg, const char* language) {
    std::string languageText = textOrEmpty(language);
    // Null and empty both end up here, since textOrEmpty has already turned null into empty text.
    if (languageText.empty())
        languageText = kDefaultTranslateLanguage;
    JsonObject extraData;
    // handleChatMsg looks for this same key to tell a translation from an ordinary chat, so the
    // two must change together.
    extraData["fromTranslateLanguage"] = std::move(languageText);
    return sendChatMsg("__none", msg, jsonText(JsonValue(std::move(extraData))).c_str());
}

} // namespace orvo
