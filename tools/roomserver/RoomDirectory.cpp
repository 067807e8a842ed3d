#include "tools/roomserver/RoomDirectory.h"

#include "common/RapidJsonReader.h"
#include "common/StringUtils.h"
#include "tools/roomserver/JsonBuild.h"
#include "tools/roomserver/SdpAnswer.h"
#include "transport/SignalMessage.h"

#include <algorithm>

namespace orvo {

namespace {

std::string argsText(const JsonArray& args) {
    return jsonText(JsonValue(args));
}

std::string result(int32_t code, const std::string& text) {
    return argsText({jsonNumber(code), JsonValue(text)});
}

std::string success() {
    return argsText({jsonNumber(RoomDirectory::kAckSuccess)});
}

const JsonValue* findKey(const JsonObject& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

std::string textOf(const JsonObject& object, const char* key) {
    const JsonValue* value = findKey(object, key);
    return value && value->is(kJsonString) ? value->asString() : std::string();
}

JsonObject firstObject(const JsonArray& args) {
    return args.empty() ? JsonObject() : args[0].asObject();
}

std::string firstText(const JsonArray& args) {
    return !args.empty() && args[0].is(kJsonString) ? args[0].asString() : std::string();
}

std::string plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string toldText(size_t count) {
    return count == 0 ? std::string() : "; told " + plural(count, "member", "members");
}

} // namespace

RoomDirectory::RoomDirectory(const JoinSigner& signer, std::function<int64_t()> nowMs)
    : signer_(signer), nowMs_(std::move(nowMs)) {}

RoomReply RoomDirectory::onMessage(const std::string& member, const SignalMessage& message) {
    JsonValue parsed;
    parseJsonWithRapidJson(message.args, parsed);
    const JsonArray args = parsed.asArray();
    const std::string& event = message.event;
    if (event == "joinRoom")
        return join(member, args);
    if (event == "publish")
        return publish(member, args);
    if (event == "subscribe")
        return subscribe(member, args);
    if (event == "unsubscribe")
        return unsubscribe(member, args);
    if (event == "unpublish")
        return unpublish(member, args);
    if (event == "leaveRoom")
        return leave(member, kLeftQuit, "left");
    if (event == "setClientRole")
        return setClientRole(member, args);
    if (event == "updateStreamAttributes")
        return updateAttributes(member, args);
    if (event == "signaling_message")
        return negotiate(member, args);
    // An event that expects an answer gets one, so its sender does not wait in vain.
    RoomReply reply;
    reply.ackArgs = result(kAckUnknownEvent, "unknown event");
    reply.line = describe(member) + ": \"" + event + "\" is not served here, refused";
    return reply;
}

RoomReply RoomDirectory::onSessionEnded(const std::string& member, const std::string& why) {
    if (!memberOf(member))
        return RoomReply();
    return leave(member, kLeftDropped, "dropped (" + why + ")");
}

std::vector<std::string> RoomDirectory::usersOf(const std::string& roomId) const {
    std::vector<std::string> users;
    auto room = rooms_.find(roomId);
    if (room == rooms_.end())
        return users;
    for (const std::string& key : room->second.members)
        users.push_back(members_.at(key).userId);
    return users;
}

std::string RoomDirectory::joinRefusal(const JsonObject& body) const {
    static const char* const kTextKeys[] = {"userId", "roomId", "signKey", "channelmode",
                                            "clientrole"};
    for (const char* key : kTextKeys) {
        const JsonValue* value = findKey(body, key);
        if (!value || !value->is(kJsonString) || value->asString().empty())
            return std::string("no \"") + key + "\" text";
    }
    for (const char* key : {"version", "vcodec"}) {
        const JsonValue* value = findKey(body, key);
        if (!value || !value->is(kJsonNumber))
            return std::string("no \"") + key + "\" number";
    }
    const JsonValue* sdkinfo = findKey(body, "sdkinfo");
    if (!sdkinfo || !sdkinfo->is(kJsonObject))
        return "no \"sdkinfo\" object";
    const JsonObject info = sdkinfo->asObject();
    static const char* const kInfoKeys[] = {"name", "version", "osversion", "devicemodel",
                                            "cpuarchitecture", "area", "perators", "ip",
                                            "channelname"};
    for (const char* key : kInfoKeys) {
        const JsonValue* value = findKey(info, key);
        if (!value || !value->is(kJsonString))
            return std::string("no \"sdkinfo\".\"") + key + "\" text";
    }
    const std::string mode = textOf(body, "channelmode");
    if (mode != "rtc" && mode != "live")
        return "\"channelmode\" is neither rtc nor live";
    const std::string role = textOf(body, "clientrole");
    if (role != "host" && role != "audience")
        return "\"clientrole\" is neither host nor audience";
    if (!signer_.verify(textOf(body, "roomId"), textOf(body, "userId"), textOf(body, "signKey")))
        return "the sign key is not the one its getconfig was given";
    return std::string();
}

RoomReply RoomDirectory::join(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    const JsonObject body = firstObject(args);
    const std::string userId = textOf(body, "userId");
    const std::string roomId = textOf(body, "roomId");
    const std::string refusal = joinRefusal(body);
    if (!refusal.empty()) {
        reply.ackArgs = result(kAckRefused, refusal);
        reply.line = "joinRoom of " + (userId.empty() ? member : userId) + " refused: " + refusal;
        return reply;
    }
    const std::string mode = textOf(body, "channelmode");
    auto existing = rooms_.find(roomId);
    if (existing != rooms_.end() && existing->second.mode != mode) {
        reply.ackArgs = result(kAckModeMismatch, "channel type is not match");
        reply.line = "joinRoom of " + userId + " to " + roomId + " refused: it asks for " + mode +
                     ", the room is " + existing->second.mode;
        return reply;
    }

    // A session joins one room at a time, and a user id is in a room once: an earlier
    // membership of either (a rejoin over a new session) ends as dropped.
    std::string replaced;
    if (memberOf(member)) {
        replaced = "; its earlier membership ended";
        removeMember(member, kLeftDropped, reply.notifications);
    }
    existing = rooms_.find(roomId);
    if (existing != rooms_.end()) {
        const std::vector<std::string> keys = existing->second.members;
        for (const std::string& key : keys) {
            if (members_.at(key).userId == userId) {
                replaced = "; its earlier session was dropped";
                removeMember(key, kLeftDropped, reply.notifications);
            }
        }
    }

    Room& room = rooms_[roomId];
    if (room.members.empty()) {
        room.mode = mode;
        room.channelName = textOf(findKey(body, "sdkinfo")->asObject(), "channelname");
    }
    Member& joined = members_[member];
    joined.userId = userId;
    joined.roomId = roomId;
    if (const JsonValue* properties = findKey(body, "properties")) {
        joined.hasProperties = true;
        joined.properties = *properties;
    }

    JsonArray users;
    for (const std::string& key : room.members) {
        const Member& other = members_.at(key);
        JsonObject user;
        user["id"] = other.userId;
        if (other.hasProperties)
            user["properties"] = other.properties;
        users.push_back(JsonValue(std::move(user)));
    }
    JsonArray streams;
    for (const Stream& stream : room.streams)
        streams.push_back(JsonValue(stream.record));
    JsonObject roomInfo;
    roomInfo["streams"] = std::move(streams);
    JsonObject state;
    state["currServerTs"] = nowMs_();
    state["userlist"] = std::move(users);
    state["roominfo"] = std::move(roomInfo);
    state["msglist"] = JsonArray();
    reply.ackArgs = argsText({jsonNumber(kAckSuccess), JsonValue(std::move(state))});

    JsonObject announced;
    announced["id"] = userId;
    if (joined.hasProperties)
        announced["properties"] = joined.properties;
    const size_t before = reply.notifications.size();
    notifyOthers(room, member, "participantJoined", argsText({JsonValue(std::move(announced))}),
                 reply.notifications);
    reply.line = userId + " joined " + roomId + " (" + mode + ", " +
                 textOf(body, "clientrole") + "); " +
                 plural(room.members.size(), "user", "users") + " already there, " +
                 plural(room.streams.size(), "stream", "streams") + replaced +
                 toldText(reply.notifications.size() - before);
    room.members.push_back(member);
    return reply;
}

RoomReply RoomDirectory::publish(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    Member* publisher = memberOf(member);
    if (!publisher) {
        reply.ackArgs = result(kAckNotInRoom, "not in a room");
        reply.line = describe(member) + ": publish refused, not in a room";
        return reply;
    }
    Room& room = rooms_.at(publisher->roomId);
    JsonObject record = firstObject(args);
    const std::string connectionId = textOf(record, "extensionId");
    // Others read the publisher from the connection id, so it must name this member.
    if (connectionId.compare(0, publisher->userId.size() + 1, publisher->userId + ":") != 0) {
        reply.ackArgs = result(kAckRefused, "the extensionId does not name the publisher");
        reply.line = describe(member) + ": publish of \"" + connectionId +
                     "\" refused, the connection id is not the publisher's";
        return reply;
    }
    // Publishing a connection again (a retry) replaces its stream.
    std::string replaced;
    for (auto stream = room.streams.begin(); stream != room.streams.end(); ++stream) {
        if (stream->member == member && textOf(stream->record, "extensionId") == connectionId) {
            replaced = " in place of " + stream->id;
            const std::string id = stream->id;
            room.streams.erase(stream);
            JsonObject removed;
            removed["id"] = id;
            notifyOthers(room, member, "onRemoveStream", argsText({JsonValue(std::move(removed))}),
                         reply.notifications);
            break;
        }
    }
    const size_t owned = std::count_if(room.streams.begin(), room.streams.end(),
                                       [&](const Stream& s) { return s.member == member; });
    if (owned >= kMaxStreamsPerMember) {
        reply.ackArgs = result(kAckRefused, "too many streams");
        reply.line = describe(member) + ": publish of " + connectionId + " refused, " +
                     std::to_string(owned) + " streams already";
        return reply;
    }
    const std::string streamId = std::to_string(nextStreamId_++);
    record["id"] = streamId;
    // The owner and kind as the server knows them, so a listener need not split the id.
    record["user"] = publisher->userId;
    record["type"] = splitString(connectionId, ":").size() > 1
                         ? splitString(connectionId, ":")[1]
                         : std::string();
    room.streams.push_back(Stream{streamId, member, record});
    reply.ackArgs = argsText({jsonNumber(kAckSuccess), JsonValue(streamId)});
    const size_t before = reply.notifications.size();
    notifyOthers(room, member, "onAddStream", argsText({JsonValue(std::move(record))}),
                 reply.notifications);
    reply.line = describe(member) + ": published " + connectionId + " as stream " + streamId +
                 replaced + toldText(reply.notifications.size() - before);
    return reply;
}

RoomReply RoomDirectory::subscribe(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    const std::string streamId = textOf(firstObject(args), "streamId");
    std::vector<Stream>::iterator stream;
    if (!roomWithStream(member, streamId, "subscribe", reply, stream))
        return reply;
    reply.ackArgs = argsText({jsonNumber(kAckSuccess), JsonValue(true)});
    reply.line = describe(member) + ": subscribed stream " + streamId + " (" +
                 textOf(stream->record, "extensionId") + ")";
    return reply;
}

RoomReply RoomDirectory::unsubscribe(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    reply.ackArgs = memberOf(member) ? success() : result(kAckNotInRoom, "not in a room");
    reply.line = describe(member) + ": unsubscribed stream " + firstText(args);
    return reply;
}

RoomReply RoomDirectory::unpublish(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    const std::string streamId = firstText(args);
    std::vector<Stream>::iterator stream;
    Room* room = roomWithStream(member, streamId, "unpublish", reply, stream);
    if (!room)
        return reply;
    if (stream->member != member) {
        reply.ackArgs = result(kAckRefused, "not the publisher of this stream");
        reply.line = describe(member) + ": unpublish of stream " + streamId +
                     " refused, it is another member's";
        return reply;
    }
    const std::string connectionId = textOf(stream->record, "extensionId");
    room->streams.erase(stream);
    reply.ackArgs = success();
    JsonObject removed;
    removed["id"] = streamId;
    notifyOthers(*room, member, "onRemoveStream", argsText({JsonValue(std::move(removed))}),
                 reply.notifications);
    reply.line = describe(member) + ": unpublished stream " + streamId + " (" + connectionId + ")" +
                 toldText(reply.notifications.size());
    return reply;
}

RoomReply RoomDirectory::updateAttributes(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    const JsonObject body = firstObject(args);
    const std::string streamId = textOf(body, "id");
    std::vector<Stream>::iterator stream;
    Room* room = roomWithStream(member, streamId, "updateStreamAttributes", reply, stream);
    if (!room)
        return reply;
    const JsonValue* attrs = findKey(body, "attrs");
    if (stream->member != member || !attrs || !attrs->is(kJsonObject)) {
        const char* why = stream->member != member ? "not the publisher of this stream"
                                                   : "no \"attrs\" object";
        reply.ackArgs = result(kAckRefused, why);
        reply.line = describe(member) + ": attributes of stream " + streamId + " refused, " + why;
        return reply;
    }
    // Kept in the record, so a later joiner hears the stream as it is now.
    JsonObject attributes;
    if (const JsonValue* kept = findKey(stream->record, "attributes"))
        attributes = kept->asObject();
    for (const auto& attribute : attrs->asObject())
        attributes[attribute.first] = attribute.second;
    stream->record["attributes"] = std::move(attributes);
    reply.ackArgs = success();
    JsonObject update;
    update["id"] = streamId;
    update["attrs"] = *attrs;
    notifyOthers(*room, member, "onUpdateAttributeStream",
                 argsText({JsonValue(std::move(update))}), reply.notifications);
    reply.line = describe(member) + ": attributes of stream " + streamId + " now " +
                 jsonText(*attrs) + toldText(reply.notifications.size());
    return reply;
}

RoomReply RoomDirectory::negotiate(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    const JsonObject body = firstObject(args);
    const std::string streamId = textOf(body, "streamId");
    const JsonValue* msgValue = findKey(body, "msg");
    const JsonObject msg = msgValue ? msgValue->asObject() : JsonObject();
    const std::string type = textOf(msg, "type");
    std::vector<Stream>::iterator stream;
    if (!roomWithStream(member, streamId, ("signaling_message " + type).c_str(), reply, stream))
        return reply;
    const bool publisher = stream->member == member;
    const std::string connection = " of stream " + streamId + " (" +
                                   textOf(stream->record, "extensionId") + ", " +
                                   (publisher ? "sending" : "receiving") + ")";
    reply.ackArgs = success();
    if (type == "offer") {
        // The media server's part: an answer for the connection, then its "ready".
        JsonObject answer;
        answer["type"] = "answer";
        answer["sdp"] = SdpAnswer::answer(textOf(msg, "sdp"), streamId, publisher);
        JsonObject ready;
        ready["type"] = "ready";
        for (JsonObject* mess : {&answer, &ready}) {
            JsonObject reaction;
            reaction["streamId"] = streamId;
            reaction["ispublisher"] = publisher;
            reaction["mess"] = std::move(*mess);
            reply.notifications.push_back(RoomDelivery{
                member, "signaling_message_mediaserver",
                argsText({JsonValue(std::move(reaction))})});
        }
        reply.line = describe(member) + ": offer" + connection + " answered, ready";
    } else if (type == "candidate") {
        reply.line = describe(member) + ": candidate" + connection;
    } else if (type == "updatestream") {
        const JsonValue* config = findKey(msg, "config");
        reply.line = describe(member) + ": stream settings" + connection + ": " +
                     (config ? jsonText(*config) : std::string("none"));
    } else {
        reply.ackArgs = result(kAckRefused, "unknown signaling message type");
        reply.line = describe(member) + ": signaling message \"" + type + "\"" + connection +
                     " refused, unknown type";
    }
    return reply;
}

RoomReply RoomDirectory::leave(const std::string& member, int32_t reason, const std::string& how) {
    RoomReply reply;
    reply.ackArgs = success();
    if (!memberOf(member)) {
        reply.line = member + ": leaveRoom, but it is in no room";
        return reply;
    }
    const std::string name = describe(member);
    removeMember(member, reason, reply.notifications);
    reply.line = name + " " + how + toldText(reply.notifications.size());
    return reply;
}

RoomReply RoomDirectory::setClientRole(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    reply.ackArgs = memberOf(member) ? success() : result(kAckNotInRoom, "not in a room");
    reply.line = describe(member) + ": client role " + firstText(args);
    return reply;
}

void RoomDirectory::removeMember(const std::string& member, int32_t reason,
                                 std::vector<RoomDelivery>& notifications) {
    auto leaving = members_.find(member);
    auto room = rooms_.find(leaving->second.roomId);
    Room& r = room->second;
    r.members.erase(std::remove(r.members.begin(), r.members.end(), member), r.members.end());
    for (auto stream = r.streams.begin(); stream != r.streams.end();) {
        if (stream->member != member) {
            ++stream;
            continue;
        }
        JsonObject removed;
        removed["id"] = stream->id;
        notifyOthers(r, member, "onRemoveStream", argsText({JsonValue(std::move(removed))}),
                     notifications);
        stream = r.streams.erase(stream);
    }
    notifyOthers(r, member, "participantLeft",
                 argsText({JsonValue(leaving->second.userId), JsonValue(r.channelName),
                           jsonNumber(reason)}),
                 notifications);
    members_.erase(leaving);
    if (r.members.empty())
        rooms_.erase(room);
}

void RoomDirectory::notifyOthers(const Room& room, const std::string& member,
                                 const std::string& event, const std::string& args,
                                 std::vector<RoomDelivery>& notifications) const {
    for (const std::string& key : room.members)
        if (key != member)
            notifications.push_back(RoomDelivery{key, event, args});
}

std::string RoomDirectory::describe(const std::string& member) const {
    auto found = members_.find(member);
    if (found == members_.end())
        return member;
    return found->second.userId + " in " + found->second.roomId;
}

RoomDirectory::Member* RoomDirectory::memberOf(const std::string& member) {
    auto found = members_.find(member);
    return found == members_.end() ? nullptr : &found->second;
}

RoomDirectory::Room* RoomDirectory::roomWithStream(const std::string& member,
                                                  const std::string& streamId,
                                                  const char* action, RoomReply& reply,
                                                  std::vector<Stream>::iterator& stream) {
    Member* found = memberOf(member);
    if (!found) {
        reply.ackArgs = result(kAckNotInRoom, "not in a room");
        reply.line = describe(member) + ": " + action + " refused, not in a room";
        return nullptr;
    }
    Room& room = rooms_.at(found->roomId);
    stream = findStream(room, streamId);
    if (stream == room.streams.end()) {
        reply.ackArgs = result(kAckNoSuchStream, "stream is not exist");
        reply.line = describe(member) + ": " + action + " of unknown stream \"" + streamId + "\"";
        return nullptr;
    }
    return &room;
}

std::vector<RoomDirectory::Stream>::iterator RoomDirectory::findStream(
    Room& room, const std::string& streamId) {
    return std::find_if(room.streams.begin(), room.streams.end(),
                        [&](const Stream& s) { return s.id == streamId; });
}

} // namespace orvo
