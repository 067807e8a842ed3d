/*
 * Keeps the rooms of the signalling server and turns an event of a member into a RoomReply: the
 * acknowledgement for the sender, the notices for members and a log line. onMessage() parses the
 * arguments and hands them to the handler of that event, which changes members_ and rooms_ and
 * appends to the reply's notifications for the caller to deliver. A member is known by its session
 * key; room.members lists such keys, and each must have an entry in members_. As a rule handlers
 * check first and change state afterwards. No method takes a lock, so calls must not overlap.
 */
#include "tools/roomserver/RoomDirectory.h"

#include "common/RapidJsonReader.h"
#include "common/StringUtils.h"
#include "room/ChannelIdRule.h"
#include "room/NetworkTestChannelId.h"
#include "tools/roomserver/JsonBuild.h"
#include "tools/roomserver/SdpAnswer.h"
#include "transport/SignalMessage.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace orvo {

namespace {

std::string argsText(const JsonArray& args) {
    return jsonText(JsonValue(args));
}

// The shape of a refusal for events other than "publish": [code, text].
std::string result(int32_t code, const std::string& text) {
    return argsText({jsonNumber(code), JsonValue(text)});
}

// A client reads a "publish" answer as the code, the stream id and, on a refusal, the text.
std::string publishRefusal(int32_t code, const std::string& text) {
    return argsText({jsonNumber(code), JsonValue(), JsonValue(text)});
}

// Gives [code] alone; a handler with something to hand back, such as a stream id, builds its own
// array.
std::string success() {
    return argsText({jsonNumber(RoomDirectory::kAckSuccess)});
}

// Points into `object`, so the result lives no longer than the object it was taken from; handlers
// keep the body in a named local for that reason. Null means the key is absent, while a key that
// holds JSON null gives a pointer.
const JsonValue* findKey(const JsonObject& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

// An absent key and a value of another type both read as the empty text. Where the difference
// matters, the caller asks isText().
std::string textOf(const JsonObject& object, const char* key) {
    const JsonValue* value = findKey(object, key);
    return value && value->is(kJsonString) ? value->asString() : std::string();
}

// An empty argument list gives an empty object, so a handler can look up its keys without asking
// first and then refuses over the missing ones.
JsonObject firstObject(const JsonArray& args) {
    return args.empty() ? JsonObject() : args[0].asObject();
}

// Gives the empty text for a first argument that is not text, which the stream lookups then report
// as an unknown stream.
std::string firstText(const JsonArray& args) {
    return !args.empty() && args[0].is(kJsonString) ? args[0].asString() : std::string();
}

// A whole number of at least 0, as JSON gives it.
bool isWholeCount(const JsonValue& value) {
    // A double may still be whole: 3.0 passes, 2.5 and -1.0 do not. An unsigned 64-bit value
    // passes before asInt64() is asked, since it cannot be negative and may lie above the int64
    // range.
    if (value.is(kJsonDouble))
        return value.asDouble() >= 0 &&
               value.asDouble() == static_cast<double>(value.asInt64());
    return value.is(kJsonNumber) && (value.is(kJsonUInt64) || value.asInt64() >= 0);
}

// What a "publish" lacks of what the client always sends: a body with these members of these
// types, then the library file's address or the empty text. Empty when it lacks nothing.
std::string missingPublishField(const JsonArray& args) {
    // Both arguments have to be there before their members are looked at; the loop below then
    // names the first member that is missing or of another type, in the order of the table.
    if (args.size() < 2 || !args[0].is(kJsonObject) || !args[1].is(kJsonString))
        return "no body object and source text";
    static const struct {
        const char* key;
        JsonType type;
    } kFields[] = {{"audio", kJsonBool},         {"data", kJsonBool},
                   {"extensionId", kJsonString}, {"minVideoBW", kJsonNumber},
                   {"norecord", kJsonBool},      {"state", kJsonString},
                   {"superversion", kJsonNumber}};
    const JsonObject body = args[0].asObject();
    for (const auto& field : kFields) {
        auto value = body.find(field.key);
        if (value == body.end() || !value->second.is(field.type))
            return std::string("no \"") + field.key + "\" of its type";
    }
    return std::string();
}

bool isText(const JsonObject& object, const char* key) {
    const JsonValue* value = findKey(object, key);
    return value && value->is(kJsonString);
}

// A number without a fraction or exponent, as the client writes its reasons.
bool isWholeNumber(const JsonObject& object, const char* key) {
    // Stricter than isWholeCount() about the form: 3.0 is read as a double and refused here. A
    // negative whole number passes.
    const JsonValue* value = findKey(object, key);
    return value && value->is(kJsonNumber) && !value->is(kJsonDouble);
}

// The client says why it stops publishing or receiving: [stream id, {"reason": whole number}].
bool carriesWholeReason(const JsonArray& args) {
    return args.size() >= 2 && args[1].is(kJsonObject) &&
           isWholeNumber(args[1].asObject(), "reason");
}

constexpr char kNoWholeReason[] = "no object with a whole \"reason\"";

// Refuses, into `reply`, a stop without its whole reason; `what` names the stop in the log line.
bool refusedWithoutWholeReason(const JsonArray& args, const std::string& what, RoomReply& reply) {
    // Returns true when the stop is refused and `reply` is filled in, so the caller returns at
    // once, before it has changed anything.
    if (carriesWholeReason(args))
        return false;
    reply.ackArgs = result(RoomDirectory::kAckRefused, kNoWholeReason);
    reply.line = what + " refused, " + kNoWholeReason;
    return true;
}

// What a negotiation message of `type` lacks of what the client always writes into it (an
// offer's SDP text, a candidate's three texts, a setting's "config" object); empty when it
// lacks nothing, or when the type is none of the three.
std::string malformedNegotiation(const std::string& type, const JsonObject& msg) {
    if (type == "offer")
        return isText(msg, "sdp") ? std::string() : "no \"sdp\" text";
    if (type == "updatestream") {
        const JsonValue* config = findKey(msg, "config");
        return config && config->is(kJsonObject) ? std::string() : "no \"config\" object";
    }
    if (type != "candidate")
        return std::string();
    const JsonValue* candidate = findKey(msg, "candidate");
    if (!candidate || !candidate->is(kJsonObject))
        return "no \"candidate\" object";
    // "sdpMLineIndex" has to be text like the others, so an index sent as the number 0 is refused
    // and "0" is accepted.
    for (const char* key : {"candidate", "sdpMid", "sdpMLineIndex"})
        if (!isText(candidate->asObject(), key))
            return std::string("no \"candidate\".\"") + key + "\" text";
    return std::string();
}

constexpr char kRecordTooLarge[] = "the stream's record would grow too large";
constexpr char kRoomTooLarge[] = "the room holds more than one answer can carry";

std::string plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A count of 0 adds nothing to the log line, 1 adds "; told 1 member" and 3 adds "; told 3
// members". Callers pass a number of deliveries.
std::string toldText(size_t count) {
    return count == 0 ? std::string() : "; told " + plural(count, "member", "members");
}

} // namespace

// The clock is passed in and supplies milliseconds, used as they are in a room's state and divided
// by 1000 for message stamps.
RoomDirectory::RoomDirectory(const JoinSigner& signer, std::function<int64_t()> nowMs)
    : signer_(signer), nowMs_(std::move(nowMs)) {}

// Dispatches by event name after making sure that the arguments hold at least one element;
// setClientRole() reads args[0] relying on that. Each path returns a reply with ackArgs set, also
// for an unknown event. Whether the sender is in a room is left to the handlers.
RoomReply RoomDirectory::onMessage(const std::string& member, const SignalMessage& message) {
    const std::string& event = message.event;
    JsonValue parsed;
    // Every event carries a JSON array of at least one argument (null for none); a text that has
    // none is acted on by no event, however little it reads of its arguments.
    const bool hasArgs = parseJsonWithRapidJson(message.args, parsed) && parsed.is(kJsonArray);
    if (!hasArgs || parsed.asArray().empty()) {
        RoomReply reply;
        const char* why = hasArgs ? "no arguments" : "the arguments are no JSON array";
        // "publish" has its own refusal shape, [code, null, text], with the null where the stream
        // id would be, so its sender finds the text in third place.
        reply.ackArgs = event == "publish" ? publishRefusal(kAckRefused, why)
                                           : result(kAckRefused, why);
        reply.line = describe(member) + ": \"" + event + "\" refused, " + why;
        return reply;
    }
    const JsonArray args = parsed.asArray();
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
    // Leaving reads no arguments; the code passed on becomes the reason in "participantLeft".
    if (event == "leaveRoom")
        return leave(member, kLeftQuit, "left");
    if (event == "setClientRole")
        return setClientRole(member, args);
    if (event == "updateStreamAttributes")
        return updateAttributes(member, args);
    if (event == "signaling_message")
        return negotiate(member, args);
    if (event == "setProperty")
        return setProperty(member, args);
    if (event == "sendChatMessage")
        return chat(member, args);
    if (event == "pubMsg")
        return publishMessage(member, args);
    if (event == "delMsg")
        return deleteMessage(member, args);
    if (event == "SDK_C2S")
        return customMessage(member, args);
    if (event == "evictParticipant")
        return evict(member, args);
    if (event == "addPublishStreamUrl" || event == "removePublishStreamUrl")
        return pushUrl(member, args, event == "addPublishStreamUrl");
    if (event == "setLiveTranscoding")
        return setLiveTranscoding(member, args);
    if (event == "changeStreamToID")
        return changeTargets(member, args);
    if (event == "controlmedia")
        return controlMedia(member, args);
    if (event == "joinOtherRoom")
        return moveRoom(member, args);
    // Reports for the servers' statistics and messages to server-side services: noted, nothing
    // else to do here.
    if (event == "setStreamStats" || event == "setStreamSubStats" || event == "SASS_C2SMSG") {
        RoomReply reply;
        reply.ackArgs = success();
        reply.line = describe(member) + ": " + event + " noted";
        return reply;
    }
    // An event that expects an answer gets one, so its sender does not wait in vain.
    RoomReply reply;
    reply.ackArgs = result(kAckUnknownEvent, "unknown event");
    reply.line = describe(member) + ": \"" + event + "\" is not served here, refused";
    return reply;
}

// For a session that closed. When it is in no room, for example because it left before, the reply
// is empty and nobody is told. Otherwise it ends as dropped, which also makes removeMember()
// remember its relays.
RoomReply RoomDirectory::onSessionEnded(const std::string& member, const std::string& why) {
    if (!memberOf(member))
        return RoomReply();
    return leave(member, kLeftDropped, "dropped (" + why + ")");
}

// Gives the user ids in the order the members entered, since enter() appends to the list. An
// unknown room gives an empty list. at() relies on each key in room.members having its entry in
// members_.
std::vector<std::string> RoomDirectory::usersOf(const std::string& roomId) const {
    std::vector<std::string> users;
    auto room = rooms_.find(roomId);
    if (room == rooms_.end())
        return users;
    for (const std::string& key : room->second.members)
        users.push_back(members_.at(key).userId);
    return users;
}

// Returns the reason to refuse a joinRoom body, or the empty text when it passes. Later checks
// lean on earlier ones: textOf() turns a wrong type into the empty text, so the types are settled
// before values are compared. The signature comes last, so it is worked out only for a body that
// is otherwise complete.
std::string RoomDirectory::joinRefusal(const JsonObject& body) const {
    static const char* const kTextKeys[] = {"userId", "roomId", "signKey", "channelmode",
                                            "clientrole"};
    for (const char* key : kTextKeys) {
        const JsonValue* value = findKey(body, key);
        if (!value || !value->is(kJsonString) || value->asString().empty())
            return std::string("no \"") + key + "\" text";
    }
    // The protocol and codec versions the client speaks, written as whole numbers.
    static const struct {
        const char* key;
        int64_t value;
    } kVersions[] = {{"version", 3}, {"vcodec", 2}};
    for (const auto& version : kVersions) {
        const JsonValue* value = findKey(body, version.key);
        if (!value || !value->is(kJsonNumber))
            return std::string("no \"") + version.key + "\" number";
        // A double is refused even when its value fits: 3 passes as "version", 3.0 does not.
        if (value->is(kJsonDouble) || value->asInt64() != version.value)
            return std::string("\"") + version.key + "\" is not " +
                   std::to_string(version.value);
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
    // This server's room check hands out the channel id as the room's serial.
    if (textOf(info, "channelname") != textOf(body, "roomId"))
        return "\"sdkinfo\".\"channelname\" is not the roomId";
    const std::string mode = textOf(body, "channelmode");
    if (mode != "rtc" && mode != "live")
        return "\"channelmode\" is neither rtc nor live";
    const std::string role = textOf(body, "clientrole");
    if (role != "host" && role != "audience")
        return "\"clientrole\" is neither host nor audience";
    // Checks the pair that RoomApiAnswers::getConfig() signed, so a join under another room or
    // user id than the one answered there fails here.
    if (!signer_.verify(textOf(body, "roomId"), textOf(body, "userId"), textOf(body, "signKey")))
        return "the sign key is not the one its getconfig was given";
    return std::string();
}

// Goes through four steps: refuse a bad body or a mode mismatch, end earlier memberships, build
// the answer, enter the room. The refusals of the first step come before anything has changed. The
// one for a room too large to describe comes after earlier memberships have ended, which is why
// its line and its notifications still tell of them.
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
    // The mode is set by whoever enters an empty room; later joiners must ask for the same one, so
    // a "live" join to an "rtc" room is refused.
    if (existing != rooms_.end() && existing->second.mode != mode) {
        reply.ackArgs = result(kAckModeMismatch, "channel type is not match");
        reply.line = "joinRoom of " + userId + " to " + roomId + " refused: it asks for " + mode +
                     ", the room is " + existing->second.mode;
        return reply;
    }

    // A session joins one room at a time, and a user id is in a room once: an earlier
    // membership of either (a rejoin over a new session) ends as dropped.
    std::string replaced;
    // Has to run before the new entry is written: members_ is keyed by the session, so writing
    // first would lose the old room and leave this key behind in its list.
    if (memberOf(member)) {
        replaced = "; its earlier membership ended";
        removeMember(member, kLeftDropped, reply.notifications);
    }
    // Looked up again, because removing the member may have erased this very room and left the
    // first iterator dangling.
    existing = rooms_.find(roomId);
    if (existing != rooms_.end()) {
        // A copy of the keys, since removeMember() shrinks the room's own list during the loop and
        // erases the room with its last member.
        const std::vector<std::string> keys = existing->second.members;
        for (const std::string& key : keys) {
            if (members_.at(key).userId == userId) {
                replaced = "; its earlier session was dropped";
                removeMember(key, kLeftDropped, reply.notifications);
            }
        }
    }

    // Creates the room when it is new, or when the dropped session was its last member; in that
    // case the streams and the board of the earlier room are gone. An empty member list marks a
    // room that still needs its mode, echo flag and name.
    Room& room = rooms_[roomId];
    if (room.members.empty()) {
        room.mode = mode;
        room.echo = isNetworkTestChannelId(roomId);
        room.channelName = textOf(findKey(body, "sdkinfo")->asObject(), "channelname");
    }
    // Built before enter(), so the user list in the answer holds the others and not the joining
    // user.
    const std::string answer = entryAnswer(room, userId);
    if (answer.empty()) {
        reply.ackArgs = result(kAckRefused, kRoomTooLarge);
        reply.line = "joinRoom of " + userId + " to " + roomId + " refused, " + kRoomTooLarge +
                     replaced;
        return reply;
    }
    Member& joined = members_[member];
    joined.userId = userId;
    joined.roomId = roomId;
    joined.homeRoomId = roomId;
    joined.role = textOf(body, "clientrole");
    // A "properties" key counts even when its value is null. Without the key, the user list and
    // "participantJoined" leave "properties" out for this member.
    if (const JsonValue* properties = findKey(body, "properties")) {
        joined.hasProperties = true;
        joined.properties = *properties;
    }
    reply.ackArgs = answer;
    // Notices pushed before this point come from ended memberships; the count in the log line
    // covers those from here on.
    const size_t before = reply.notifications.size();
    const size_t already = room.members.size();
    enter(room, member, "", reply.notifications);
    // The relay of its dropped session did not outlive it.
    auto lost = lostRelays_.find({roomId, userId});
    // removeMember() stored these destinations under room and user id when the session dropped,
    // perhaps earlier in this same call. Each is told to the new session as "connectLost", and the
    // entry is erased so that it is told once.
    if (lost != lostRelays_.end()) {
        for (const std::string& destination : lost->second)
            tellRelayState(member, destination, "connectLost",
                           "the relay ended with the dropped session", reply.notifications);
        lostRelays_.erase(lost);
    }
    reply.line = userId + " joined " + roomId + " (" + mode + ", " +
                 textOf(body, "clientrole") + "); " +
                 plural(already, "user", "users") + " already there, " +
                 plural(room.streams.size(), "stream", "streams") + replaced +
                 toldText(reply.notifications.size() - before);
    return reply;
}

// The picture of a room for one user: its members, the streams addressed to that user, the
// messages the board gives for that user, and the room's controls and push infos when there are
// some. It reads room.members as it stands, so calling it before enter() keeps the entering user
// out of its own list.
JsonObject RoomDirectory::roomState(const Room& room, const std::string& userId) const {
    JsonArray users;
    for (const std::string& key : room.members) {
        const Member& other = members_.at(key);
        JsonObject user;
        user["id"] = other.userId;
        if (other.hasProperties)
            user["properties"] = other.properties;
        // Marks a member that moved in from elsewhere: homeRoomId is the room it came in by with
        // joinRoom, roomId the one it is in now.
        if (other.roomId != other.homeRoomId)
            user["fromChannelName"] = other.homeRoomId;
        users.push_back(JsonValue(std::move(user)));
    }
    JsonArray streams;
    for (const Stream& stream : room.streams)
        if (addressedTo(stream, userId))
            streams.push_back(JsonValue(stream.record));
    JsonObject roomInfo;
    roomInfo["streams"] = std::move(streams);
    JsonObject state;
    state["currServerTs"] = nowMs_();
    state["userlist"] = std::move(users);
    state["roominfo"] = std::move(roomInfo);
    state["msglist"] = room.board.messagesFor(userId);
    const JsonObject controls = room.board.controls();
    if (!controls.empty())
        state["sdkmsglist"] = controls;
    JsonObject liveInfos;
    if (room.board.liveInfos(liveInfos))
        state["cdnliveinfos"] = std::move(liveInfos);
    return state;
}

// An empty text means the answer would exceed kMaxAnswerBytes; a real answer is a JSON array and
// so never empty. The acknowledgement code is part of what is measured.
std::string RoomDirectory::entryAnswer(const Room& room, const std::string& userId) const {
    std::string answer = argsText({jsonNumber(kAckSuccess), JsonValue(roomState(room, userId))});
    return answer.size() <= kMaxAnswerBytes ? answer : std::string();
}

// Announces the member to those already in the room and then adds it to the list. The caller must
// have written the entry in members_ first, since the announcement reads user id and properties
// from there.
void RoomDirectory::enter(Room& room, const std::string& member, const std::string& fromRoom,
                          std::vector<RoomDelivery>& notifications) {
    const Member& entering = members_.at(member);
    JsonObject announced;
    announced["id"] = entering.userId;
    if (entering.hasProperties)
        announced["properties"] = entering.properties;
    if (!fromRoom.empty())
        announced["fromChannelName"] = fromRoom;
    notifyOthers(room, member, "participantJoined", argsText({JsonValue(std::move(announced))}),
                 notifications);
    room.members.push_back(member);
}

// Moves a member by taking it out of its room and putting it into the target under the same
// session key. The checks and, for an existing target, the answer come before the removal, so a
// refused move changes nothing. The order after that matters: copy what is needed, stop the
// relays, remove, write the new entry, answer, enter.
RoomReply RoomDirectory::moveRoom(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    Member* mover = joinedMember(member, "joinOtherRoom", reply);
    if (!mover)
        return reply;
    const std::string target = firstText(args);
    const std::string from = mover->roomId;
    auto existing = rooms_.find(target);
    const char* why = nullptr;
    int32_t code = kAckRefused;
    // The first reason that applies wins. A room that does not exist yet skips the last two
    // branches, since it takes over the mode of the room being left and has nobody in it.
    if (!isValidChannelId(target))
        why = "the channel id is not 1 to 64 letters or digits";
    else if (target == from)
        why = "already in that room";
    else if (existing != rooms_.end() && existing->second.mode != rooms_.at(from).mode)
        why = "channel type is not match", code = kAckModeMismatch;
    else if (existing != rooms_.end())
        for (const std::string& key : existing->second.members)
            if (members_.at(key).userId == mover->userId)
                why = "the user is in that room already";
    // Told before the member leaves its room, so a refusal leaves it where it is.
    const std::string answer =
        existing != rooms_.end() ? entryAnswer(existing->second, mover->userId) : std::string();
    // For a new room `answer` is empty as a matter of course, so an empty text means too large
    // just for an existing one.
    if (!why && existing != rooms_.end() && answer.empty())
        why = kRoomTooLarge;
    if (why) {
        reply.ackArgs = result(code, why);
        reply.line = describe(member) + ": move to \"" + target + "\" refused, " + why;
        return reply;
    }
    // The member leaves its room as one who quit and enters the other with what it is.
    const Member kept = *mover;
    // Read now, because removeMember() erases the entry that `mover` points to, and the old room
    // as well when nobody else is in it. describe() would then give the bare session key.
    const std::string mode = rooms_.at(from).mode;
    const std::string name = describe(member);
    // Its relay carried the room it leaves.
    for (const std::string& destination : kept.relayDestinations)
        tellRelayState(member, destination, "stopped", "relay stopped by the move",
                       reply.notifications);
    // Leaving as one who quit keeps the relays out of lostRelays_; the loop above has already told
    // their end.
    removeMember(member, kLeftQuit, reply.notifications);
    Room& room = rooms_[target];
    if (room.members.empty()) {
        room.mode = mode;
        room.channelName = target;
    }
    // The copy brings user id, role, properties and home room along; the room is then changed and
    // the relay list emptied.
    Member& moved = members_[member];
    moved = kept;
    moved.roomId = target;
    moved.relayDestinations.clear();
    // Empty here means a new room, whose state is made now, still without the member in its list.
    reply.ackArgs = answer.empty() ? entryAnswer(room, moved.userId) : answer;
    // Back in its home room the member is announced like one who joined there, without
    // "fromChannelName".
    enter(room, member, target == moved.homeRoomId ? std::string() : from, reply.notifications);
    reply.line = name + " moved to " + target + toldText(reply.notifications.size());
    return reply;
}

// Adds a stream to the publisher's room and answers with its id. The kept record is the client's
// body plus the server's "id", "user" and "type"; viewers get it in "onAddStream", and later
// joiners get it in the room state with the changes made since.
RoomReply RoomDirectory::publish(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    Member* publisher = memberOf(member);
    if (!publisher) {
        reply.ackArgs = publishRefusal(kAckNotInRoom, "not in a room");
        reply.line = describe(member) + ": publish refused, not in a room";
        return reply;
    }
    const std::string missing = missingPublishField(args);
    if (!missing.empty()) {
        reply.ackArgs = publishRefusal(kAckRefused, missing);
        reply.line = describe(member) + ": publish refused, " + missing;
        return reply;
    }
    Room& room = rooms_.at(publisher->roomId);
    JsonObject record = firstObject(args);
    // For user "ann" the first four characters have to be "ann:", so "ann:media:7" passes and
    // "anna:media:7" does not.
    const std::string connectionId = textOf(record, "extensionId");
    // Others read the publisher from the connection id, so it must name this member.
    if (connectionId.compare(0, publisher->userId.size() + 1, publisher->userId + ":") != 0) {
        reply.ackArgs = publishRefusal(kAckRefused, "the extensionId does not name the publisher");
        reply.line = describe(member) + ": publish of \"" + connectionId +
                     "\" refused, the connection id is not the publisher's";
        return reply;
    }
    if (!fitsStreamRecord(record)) {
        reply.ackArgs = publishRefusal(kAckRefused, "the publish body is too large");
        reply.line = describe(member) + ": publish of " + connectionId + " refused, its body is " +
                     "above " + std::to_string(kMaxStreamRecordBytes) + " bytes";
        return reply;
    }
    // Publishing a connection again (a retry) replaces its stream.
    std::string replaced;
    // At most one stream can match, because this loop removes the old one whenever a connection is
    // published again. The break is needed, as erase() makes the iterator invalid. Viewers hear of
    // the removal before the new stream is announced.
    for (auto stream = room.streams.begin(); stream != room.streams.end(); ++stream) {
        if (stream->member == member && textOf(stream->record, "extensionId") == connectionId) {
            replaced = " in place of " + stream->id;
            notifyRemoval(room, *stream, reply.notifications);
            room.streams.erase(stream);
            break;
        }
    }
    // Counted after a replaced stream is gone, so a retry at the limit does not count against
    // itself.
    const size_t owned = std::count_if(room.streams.begin(), room.streams.end(),
                                       [&](const Stream& s) { return s.member == member; });
    if (owned >= kMaxStreamsPerMember) {
        reply.ackArgs = publishRefusal(kAckRefused, "too many streams");
        reply.line = describe(member) + ": publish of " + connectionId + " refused, " +
                     std::to_string(owned) + " streams already";
        return reply;
    }
    // One counter serves the rooms together, so an id does not repeat from one room to another.
    const std::string streamId = std::to_string(nextStreamId_++);
    // This and the next two assignments overwrite whatever the body held under these keys, so
    // listeners get the server's values.
    record["id"] = streamId;
    // The owner and kind as the server knows them, so a listener need not split the id.
    record["user"] = publisher->userId;
    // With "ann:media:7" the second piece, "media", is the kind; notifyViewers() and
    // controlMedia() go by it to recognise a library file.
    record["type"] = splitString(connectionId, ":").size() > 1
                         ? splitString(connectionId, ":")[1]
                         : std::string();
    room.streams.push_back(Stream{streamId, member, record, {}});
    reply.ackArgs = argsText({jsonNumber(kAckSuccess), JsonValue(streamId)});
    const size_t before = reply.notifications.size();
    notifyViewers(room, room.streams.back(), "onAddStream", argsText({JsonValue(record)}),
                  reply.notifications);
    reply.line = describe(member) + ": published " + connectionId + " as stream " + streamId +
                 replaced + toldText(reply.notifications.size() - before);
    return reply;
}

// Records that the member receives the stream. negotiate() accepts messages about a receiving
// connection only from a member recorded here, so a client has to subscribe before it sends its
// offer.
RoomReply RoomDirectory::subscribe(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    const JsonObject body = firstObject(args);
    const std::string streamId = textOf(body, "streamId");
    std::vector<Stream>::iterator stream;
    if (!roomWithStream(member, streamId, "subscribe", reply, stream))
        return reply;
    // The echo test's delay of the stream, in milliseconds.
    std::string delayed;
    if (const JsonValue* delay = findKey(body, "delay")) {
        // 200 passes; -1, 2.5 and "200" are refused before the subscription is recorded. The delay
        // goes into the log line and nowhere else.
        if (!delay->is(kJsonNumber) || delay->asDouble() < 0 ||
            delay->asDouble() != static_cast<double>(delay->asInt64())) {
            reply.ackArgs = result(kAckRefused, "\"delay\" is no count of milliseconds");
            reply.line = describe(member) + ": subscribe of stream " + streamId +
                         " refused, \"delay\" is " + jsonText(*delay);
            return reply;
        }
        delayed = ", delayed " + std::to_string(delay->asInt64()) + " ms";
    }
    stream->subscribers.insert(member);
    reply.ackArgs = argsText({jsonNumber(kAckSuccess), JsonValue(true)});
    reply.line = describe(member) + ": subscribed stream " + streamId + " (" +
                 textOf(stream->record, "extensionId") + ")" + delayed;
    return reply;
}

RoomReply RoomDirectory::unsubscribe(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    const std::string streamId = firstText(args);
    std::vector<Stream>::iterator stream;
    if (!roomWithStream(member, streamId, "unsubscribe", reply, stream))
        return reply;
    // The reason is checked before the erase, so a refused unsubscribe leaves the subscription in
    // place.
    if (refusedWithoutWholeReason(args, describe(member) + ": unsubscribe of stream " + streamId,
                                  reply))
        return reply;
    // A stream the member does not receive is, to its unsubscribe, a stream that is not there.
    if (stream->subscribers.erase(member) == 0) {
        reply.ackArgs = result(kAckNoSuchStream, "stream is not exist");
        reply.line = describe(member) + ": unsubscribe of stream " + streamId +
                     ", which it did not subscribe";
        return reply;
    }
    reply.ackArgs = success();
    reply.line = describe(member) + ": unsubscribed stream " + streamId;
    return reply;
}

// Checks in turn that the stream exists for this member, that the stop carries its reason and that
// the member is the publisher. Then viewers are told and the stream is erased together with its
// subscribers.
RoomReply RoomDirectory::unpublish(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    const std::string streamId = firstText(args);
    std::vector<Stream>::iterator stream;
    Room* room = roomWithStream(member, streamId, "unpublish", reply, stream);
    if (!room)
        return reply;
    if (refusedWithoutWholeReason(args, describe(member) + ": unpublish of stream " + streamId,
                                  reply))
        return reply;
    if (stream->member != member) {
        reply.ackArgs = result(kAckRefused, "not the publisher of this stream");
        reply.line = describe(member) + ": unpublish of stream " + streamId +
                     " refused, it is another member's";
        return reply;
    }
    // Copied out before the erase, since the log line needs it and the iterator is invalid
    // afterwards.
    const std::string connectionId = textOf(stream->record, "extensionId");
    notifyRemoval(*room, *stream, reply.notifications);
    room->streams.erase(stream);
    reply.ackArgs = success();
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
    // Two faults share one test; when both hold, the answer names the ownership.
    if (stream->member != member || !attrs || !attrs->is(kJsonObject)) {
        const char* why = stream->member != member ? "not the publisher of this stream"
                                                   : "no \"attrs\" object";
        reply.ackArgs = result(kAckRefused, why);
        reply.line = describe(member) + ": attributes of stream " + streamId + " refused, " + why;
        return reply;
    }
    if (!changeAttributes(*room, *stream, attrs->asObject(), reply.notifications)) {
        reply.ackArgs = result(kAckRefused, kRecordTooLarge);
        reply.line = describe(member) + ": attributes of stream " + streamId + " refused, " +
                     kRecordTooLarge;
        return reply;
    }
    reply.ackArgs = success();
    reply.line = describe(member) + ": attributes of stream " + streamId + " now " +
                 jsonText(*attrs) + toldText(reply.notifications.size());
    return reply;
}

// Merges `attrs` into the kept attributes key by key: kept {"a":1,"b":2} with {"b":3} becomes
// {"a":1,"b":3}, while viewers are sent just {"b":3}. A key cannot be removed this way. The work
// is done on a copy of the record, so a false return means that nothing changed and nobody was
// told. controlMedia() goes through here too.
bool RoomDirectory::changeAttributes(const Room& room, Stream& stream, const JsonObject& attrs,
                                     std::vector<RoomDelivery>& notifications) const {
    // Kept in the record, so a later joiner hears the stream as it is now.
    JsonObject attributes;
    if (const JsonValue* kept = findKey(stream.record, "attributes"))
        attributes = kept->asObject();
    for (const auto& attribute : attrs)
        attributes[attribute.first] = attribute.second;
    JsonObject record = stream.record;
    record["attributes"] = std::move(attributes);
    if (!fitsStreamRecord(record))
        return false;
    stream.record = std::move(record);
    JsonObject update;
    update["id"] = stream.id;
    update["attrs"] = attrs;
    notifyViewers(room, stream, "onUpdateAttributeStream", argsText({JsonValue(std::move(update))}),
                  notifications);
    return true;
}

// Measures the JSON text of the record, the form in which it goes to viewers and into a room's
// state.
bool RoomDirectory::fitsStreamRecord(const JsonObject& record) {
    return jsonText(JsonValue(record)).size() <= kMaxStreamRecordBytes;
}

// Plays the media server's side of setting up a connection. It finds out whether the message is
// about the sending or the receiving connection of the stream, checks that a receiver has
// subscribed and that the message is complete, and answers an offer with an SDP answer and a
// "ready". Candidates and settings are acknowledged and logged.
RoomReply RoomDirectory::negotiate(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    const JsonObject body = firstObject(args);
    const std::string streamId = textOf(body, "streamId");
    const JsonValue* msgValue = findKey(body, "msg");
    const JsonObject msg = msgValue ? msgValue->asObject() : JsonObject();
    const std::string type = textOf(msg, "type");
    std::vector<Stream>::iterator stream;
    // The type becomes part of the action name in a refusal line; the temporary text lives until
    // the call returns.
    if (!roomWithStream(member, streamId, ("signaling_message " + type).c_str(), reply, stream))
        return reply;
    // Outside an echo room this decides it: the publisher's connection sends, that of another
    // member receives, and "ispublisher" does not change it.
    bool publisher = stream->member == member;
    // In a network-test room the member also receives its own stream back: an offer or a
    // candidate says which of its two connections it is about. Stream settings, which the
    // client sends without it, are the sending connection's.
    const JsonValue* direction = findKey(body, "ispublisher");
    const bool sendersSetting = type == "updatestream" && !direction;
    // In an echo room an offer for the member's own stream with "ispublisher" false is about its
    // receiving connection, so `publisher` turns false and the subscription check below applies.
    // An "updatestream" without the key skips this block and stays with the sending one.
    if (publisher && rooms_.at(memberOf(member)->roomId).echo && !sendersSetting) {
        if (!direction || !direction->is(kJsonBool)) {
            reply.ackArgs = result(kAckRefused, "no \"ispublisher\" for an own stream");
            reply.line = describe(member) + ": signaling message \"" + type + "\" of own stream " +
                         streamId + " refused, no \"ispublisher\"";
            return reply;
        }
        publisher = direction->asBool();
    }
    const std::string connection = " of stream " + streamId + " (" +
                                   textOf(stream->record, "extensionId") + ", " +
                                   (publisher ? "sending" : "receiving") + ")";
    // A media server knows a receiving connection only from its subscription.
    if (!publisher && stream->subscribers.count(member) == 0) {
        reply.ackArgs = result(kAckRefused, "not subscribed");
        reply.line = describe(member) + ": signaling message \"" + type + "\"" + connection +
                     " refused, not subscribed";
        return reply;
    }
    const std::string malformed = malformedNegotiation(type, msg);
    if (!malformed.empty()) {
        reply.ackArgs = result(kAckRefused, malformed);
        reply.line = describe(member) + ": signaling message \"" + type + "\"" + connection +
                     " refused, " + malformed;
        return reply;
    }
    // Stands for the three known types; the last branch replaces it with a refusal.
    reply.ackArgs = success();
    if (type == "offer") {
        // The media server's part: an answer for the connection, then its "ready".
        JsonObject answer;
        answer["type"] = "answer";
        answer["sdp"] = SdpAnswer::answer(textOf(msg, "sdp"), streamId, publisher);
        JsonObject ready;
        ready["type"] = "ready";
        // The answer is queued first, then "ready". Both go to the sender alone, and `publisher`
        // tells it which of its connections they are for.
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

// The common entrance of the room message handlers: gives the sender when it is in a room and its
// body has the texts this event needs, otherwise null with a refusal in `reply`, which the handler
// returns as it is.
RoomDirectory::Member* RoomDirectory::messageSender(const std::string& member, const char* event,
                                                    const JsonArray& args, RoomReply& reply) {
    // The texts the client always writes into each room message's body.
    static const std::map<std::string, std::vector<const char*>> kTexts = {
        {"setProperty", {"id", "toID"}},        {"sendChatMessage", {"msg", "toID"}},
        {"pubMsg", {"id", "name", "toID"}},     {"delMsg", {"id", "name", "toID"}},
        {"SDK_C2S", {"name"}}};
    Member* sender = joinedMember(member, event, reply);
    if (!sender)
        return nullptr;
    const JsonObject body = firstObject(args);
    // The texts it writes into some of those bodies only.
    static const std::map<std::string, std::vector<const char*>> kOptionalTexts = {
        {"pubMsg", {"associatedMsgID", "associatedUserID"}}};
    std::string why;
    // at() throws for an event without a row in kTexts, so a new handler that calls this method
    // needs one. The test of `why` keeps the first fault found.
    for (const char* key : kTexts.at(event))
        if (why.empty() && !isText(body, key))
            why = std::string("no \"") + key + "\" text";
    // These keys may be absent; when present they must be text.
    auto optional = kOptionalTexts.find(event);
    if (optional != kOptionalTexts.end())
        for (const char* key : optional->second)
            if (why.empty() && findKey(body, key) && !isText(body, key))
                why = std::string("\"") + key + "\" is no text";
    if (why.empty())
        return sender;
    reply.ackArgs = result(kAckRefused, why);
    reply.line = describe(member) + ": " + event + " refused, " + why;
    return nullptr;
}

// Null means refused: `reply` then holds the answer and the caller returns it. publish() does
// without this helper because its refusal has another shape.
RoomDirectory::Member* RoomDirectory::joinedMember(const std::string& member, const char* action,
                                                   RoomReply& reply) {
    Member* found = memberOf(member);
    if (!found) {
        reply.ackArgs = result(kAckNotInRoom, "not in a room");
        reply.line = describe(member) + ": " + action + " refused, not in a room";
    }
    return found;
}

// Turns a "toID" into session keys: "__none" gives nobody, "" and "__all" give everyone but the
// sender, any other text gives the member with that user id. The sender is never in the result,
// even when it names itself, and an unknown user id gives an empty list rather than an error.
std::vector<std::string> RoomDirectory::recipients(const Room& room, const std::string& member,
                                                   const std::string& toId) const {
    std::vector<std::string> keys;
    if (toId == "__none")
        return keys;
    const bool everyone = toId.empty() || toId == "__all";
    for (const std::string& key : room.members)
        if (key != member && (everyone || members_.at(key).userId == toId))
            keys.push_back(key);
    return keys;
}

// Takes the recipients as given; whether the sender is among them is the caller's choice, as in
// pushUrl(), which passes the whole room.
void RoomDirectory::notifyEach(const std::vector<std::string>& keys, const std::string& event,
                               const RelayText& args,
                               std::vector<RoomDelivery>& notifications) {
    for (const std::string& key : keys)
        notifications.push_back(RoomDelivery{key, event, args});
}

// Relays properties under an id and keeps them when the id is the sender's own. An id that belongs
// to nobody in the room is relayed but not kept. A missing "properties" is relayed as null and
// leaves the kept ones as they are.
RoomReply RoomDirectory::setProperty(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    Member* sender = messageSender(member, "setProperty", args, reply);
    if (!sender)
        return reply;
    const JsonObject body = firstObject(args);
    const std::string id = textOf(body, "id");
    const JsonValue* properties = findKey(body, "properties");
    const Room& room = rooms_.at(sender->roomId);
    // The properties under a member's user id are that member's: the others would take them
    // for what it says of itself.
    for (const std::string& key : room.members) {
        if (key != member && members_.at(key).userId == id) {
            reply.ackArgs = result(kAckRefused, "the properties of another member");
            reply.line = describe(member) + ": properties of \"" + id +
                         "\" refused, another member's";
            return reply;
        }
    }
    JsonObject notice;
    notice["id"] = id;
    notice["fromID"] = sender->userId;
    notice["properties"] = properties ? *properties : JsonValue();
    const RelayText relayed(argsText({JsonValue(std::move(notice))}));
    // Checked before anything is kept, so properties too large to reach the others do not show up
    // in the user list either.
    if (refusedTooLargeToRelay(member, "setProperty", relayed, reply))
        return reply;
    // A member's own properties are what later joiners see in the user list.
    if (id == sender->userId && properties) {
        sender->hasProperties = true;
        sender->properties = *properties;
    }
    notifyEach(recipients(room, member, textOf(body, "toID")), "setProperty", relayed,
               reply.notifications);
    reply.ackArgs = success();
    reply.line = describe(member) + ": properties of \"" + id + "\"" +
                 toldText(reply.notifications.size());
    return reply;
}

RoomReply RoomDirectory::chat(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    Member* sender = messageSender(member, "sendChatMessage", args, reply);
    if (!sender)
        return reply;
    const JsonObject body = firstObject(args);
    const std::string toId = textOf(body, "toID");
    const JsonValue* extra = findKey(body, "extraData");
    // A named copy, because `language` points into it and is read until the end of the method.
    const JsonObject extraMembers =
        extra && extra->is(kJsonObject) ? extra->asObject() : JsonObject();
    const JsonValue* language = findKey(extraMembers, "fromTranslateLanguage");
    JsonObject notice;
    notice["fromID"] = sender->userId;
    notice["msg"] = textOf(body, "msg");
    notice["toID"] = toId;
    // Both parts are needed: "__none" without a language is a plain chat that reaches nobody, and
    // a language with another target is a plain chat that carries its "extraData" unchanged.
    const bool translation = toId == "__none" && language;
    if (translation) {
        // A translation request: the stand-in translator hands the text back as it is.
        JsonObject translated;
        translated["fromTranslateLanguage"] = *language;
        notice["extraData"] = std::move(translated);
    } else {
        notice["extraData"] = extra ? *extra : JsonValue();
    }
    const RelayText relayed(argsText({JsonValue(std::move(notice))}));
    if (refusedTooLargeToRelay(member, "sendChatMessage", relayed, reply))
        return reply;
    reply.ackArgs = success();
    if (translation) {
        // The text returns to its sender as a chat message from itself, with "toID" still
        // "__none".
        reply.notifications.push_back(RoomDelivery{member, "sendChatMessage", relayed});
        reply.line = describe(member) + ": translation into " + jsonText(*language) + " answered";
        return reply;
    }
    const Room& room = rooms_.at(sender->roomId);
    notifyEach(recipients(room, member, toId), "sendChatMessage", relayed, reply.notifications);
    reply.line = describe(member) + ": chat to \"" + toId + "\"" +
                 toldText(reply.notifications.size());
    return reply;
}

// Stamps a message with sender, time and sequence, offers it to the board and relays it. When the
// board already holds a message under the same id, this goes through just when that one is the
// sender's own.
RoomReply RoomDirectory::publishMessage(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    Member* sender = messageSender(member, "pubMsg", args, reply);
    if (!sender)
        return reply;
    Room& room = rooms_.at(sender->roomId);
    JsonObject message = firstObject(args);
    // Gives the message an id to be kept and deleted by: an empty "id" with "name" "poll" becomes
    // "poll". The ownership check that follows uses this final id.
    if (textOf(message, "id").empty())
        message["id"] = textOf(message, "name");
    if (refusedForeignMessage(room, *sender, member, textOf(message, "id"), "pubMsg", reply))
        return reply;
    message["fromID"] = sender->userId;
    // Whole seconds: 5400 ms becomes 5.
    message["ts"] = nowMs_() / 1000;
    // A refused message takes no sequence: the widest one stands in for it in the check.
    message["seq"] = std::numeric_limits<int64_t>::max();
    if (refusedTooLargeToRelay(member, "pubMsg", argsText({JsonValue(message)}), reply))
        return reply;
    // Taken after the last check. The largest int64 has 19 digits, so a positive sequence is never
    // longer than the one measured and the message still fits.
    message["seq"] = room.board.nextSequence();
    // The mere presence of "do_not_save" prevents keeping, whatever its value; a false from keep()
    // is logged as not kept too.
    const bool save =
        message.find("do_not_save") == message.end() && room.board.keep(message);
    const std::string id = textOf(message, "id");
    notifyEach(recipients(room, member, textOf(message, "toID")), "pubMsg",
               argsText({JsonValue(message)}), reply.notifications);
    reply.ackArgs = success();
    reply.line = describe(member) + ": published message \"" + id + "\"" +
                 (save ? ", kept" : ", not kept") + toldText(reply.notifications.size());
    return reply;
}

// Deletes by id and relays the deletion even when nothing was kept under that id, since the
// message may have been published with "do_not_save".
RoomReply RoomDirectory::deleteMessage(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    Member* sender = messageSender(member, "delMsg", args, reply);
    if (!sender)
        return reply;
    Room& room = rooms_.at(sender->roomId);
    JsonObject message = firstObject(args);
    const std::string id = textOf(message, "id");
    if (refusedForeignMessage(room, *sender, member, id, "delMsg", reply))
        return reply;
    message["fromID"] = sender->userId;
    message["ts"] = nowMs_() / 1000;
    // The kept message's sequence goes into the notice; the widest one stands in for it in the
    // check, so a refusal leaves the message kept.
    std::string keptSender;
    if (room.board.senderOf(id, keptSender))
        message["seq"] = std::numeric_limits<int64_t>::max();
    if (refusedTooLargeToRelay(member, "delMsg", argsText({JsonValue(message)}), reply))
        return reply;
    JsonObject removed;
    // Done after the size check. The kept message comes back in `removed`, and its sequence
    // replaces the one written for the check.
    const bool kept = room.board.remove(id, removed);
    if (kept)
        message["seq"] = removed["seq"];
    notifyEach(recipients(room, member, textOf(message, "toID")), "delMsg",
               argsText({JsonValue(message)}), reply.notifications);
    reply.ackArgs = success();
    reply.line = describe(member) + ": deleted message \"" + id + "\"" +
                 (kept ? "" : ", which was not kept") + toldText(reply.notifications.size());
    return reply;
}

// Builds the frame and measures all of it, not just the arguments, because the event name and the
// framing count towards kMaxMessageBytes too. Returns true with `reply` filled in when it is too
// long. Callers ask before they change the room, so a refusal leaves the room as it was.
bool RoomDirectory::refusedTooLargeToRelay(const std::string& member, const std::string& event,
                                          const std::string& args, RoomReply& reply) const {
    SignalMessage relayed;
    relayed.id = -1;
    relayed.event = event;
    relayed.args = args;
    if (relayed.toFrame().size() <= UdpMessageSession::kMaxMessageBytes)
        return false;
    reply.ackArgs = result(kAckRefused, "too large to relay");
    reply.line = describe(member) + ": " + event + " refused, too large to relay";
    return true;
}

// Keeps one member from replacing or deleting what another has on the board. An id with nothing
// kept under it passes, and so does one kept by the same user. The comparison is by user id and
// not by session, so a user who rejoined can still handle its earlier messages.
bool RoomDirectory::refusedForeignMessage(const Room& room, const Member& sender,
                                          const std::string& member, const std::string& id,
                                          const char* action, RoomReply& reply) const {
    std::string keptSender;
    if (!room.board.senderOf(id, keptSender) || keptSender == sender.userId)
        return false;
    reply.ackArgs = result(kAckRefused, "the kept message is another member's");
    reply.line = describe(member) + ": " + action + " of message \"" + id +
                 "\" refused, the kept one is " + keptSender + "'s";
    return true;
}

// Two names are commands to the server and go to their own handlers; names the server uses for its
// notices are refused; anything else is relayed to the others in the room, with null for missing
// "data".
RoomReply RoomDirectory::customMessage(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    Member* sender = messageSender(member, "SDK_C2S", args, reply);
    if (!sender)
        return reply;
    const JsonObject body = firstObject(args);
    const std::string name = textOf(body, "name");
    if (name == "RecordControl")
        return recordControl(member, body);
    if (name == "ChannelMediaRelayControl")
        return relayControl(member, body);
    // These names are the server's own notices: a member cannot speak for the server.
    static const char* const kServerNotices[] = {
        "pubPermissionControl", "subPermissionControl", "ChannelMediaRelayState",
        "ChannelForceClosed", "reportAuditAlertFromStream", "reportAuditAlertFromChat"};
    for (const char* notice : kServerNotices) {
        if (name == notice) {
            reply.ackArgs = result(kAckRefused, "a server notice");
            reply.line = describe(member) + ": custom message \"" + name +
                         "\" refused, the name is the server's";
            return reply;
        }
    }
    JsonObject relayed;
    relayed["name"] = name;
    const JsonValue* data = findKey(body, "data");
    relayed["data"] = data ? *data : JsonValue();
    relayed["fromID"] = sender->userId;
    const RelayText relayedArgs(argsText({JsonValue(std::move(relayed))}));
    // Measured under "onSDK_C2S", the name the others receive it by, since the event name is part
    // of the frame.
    if (refusedTooLargeToRelay(member, "onSDK_C2S", relayedArgs, reply))
        return reply;
    const Room& room = rooms_.at(sender->roomId);
    notifyEach(recipients(room, member, ""), "onSDK_C2S", relayedArgs, reply.notifications);
    reply.ackArgs = success();
    reply.line = describe(member) + ": custom message \"" + name + "\"" +
                 toldText(reply.notifications.size());
    return reply;
}

// Relies on customMessage() having found the sender in a room, so the result of memberOf() is not
// tested here.
RoomReply RoomDirectory::recordControl(const std::string& member, const JsonObject& body) {
    RoomReply reply;
    Member* sender = memberOf(member);
    Room& room = rooms_.at(sender->roomId);
    // The client always names the action and the state it asks for.
    const JsonValue* data = findKey(body, "data");
    const JsonObject request = data && data->is(kJsonObject) ? data->asObject() : JsonObject();
    static const char* const kActions[] = {"startServerRecord", "stopServerRecord",
                                           "pauseServerRecord", "resumeServerRecord"};
    const bool knownAction =
        isText(request, "actionMethod") &&
        std::any_of(std::begin(kActions), std::end(kActions), [&](const char* known) {
            return textOf(request, "actionMethod") == known;
        });
    // When this passes, `data` is known to be an object: a missing or wrongly typed one gives an
    // empty `request`, which has no "actionMethod". That is why it can be dereferenced below.
    if (!knownAction || !isWholeNumber(request, "recordState")) {
        const char* why =
            "no \"data\" with a known \"actionMethod\" and a whole \"recordState\"";
        reply.ackArgs = result(kAckRefused, why);
        reply.line = describe(member) + ": recording control refused, " + why;
        return reply;
    }
    // The recording is the room's: everyone hears the new state, later joiners too.
    JsonObject notice;
    notice["name"] = "RecordControl";
    notice["data"] = *data;
    const JsonValue kept(notice);
    const RelayText args(argsText({kept}));
    if (refusedTooLargeToRelay(member, "onSDK_C2S", args, reply))
        return reply;
    // A false answer means the board did not take the state. The room is then told nothing, so
    // those present and later joiners do not hear different states.
    if (!room.board.setControl("RecordControl", kept)) {
        reply.ackArgs = result(kAckRefused, "too large to keep");
        reply.line = describe(member) + ": recording control refused, too large to keep";
        return reply;
    }
    // Sent to the sender as well, unlike an ordinary custom message.
    for (const std::string& key : room.members)
        reply.notifications.push_back(RoomDelivery{key, "onSDK_C2S", args});
    reply.ackArgs = success();
    reply.line = describe(member) + ": recording control \"" + textOf(request, "actionMethod") +
                 "\"" + toldText(reply.notifications.size());
    return reply;
}

// Keeps the list of rooms the sender relays to and reports a state for each. "start" and "update"
// are treated alike: the given list replaces the old one as a whole. Once the action and the
// number of destinations are accepted, the acknowledgement is success even when a destination
// fails; the failure is told in that destination's own notice.
RoomReply RoomDirectory::relayControl(const std::string& member, const JsonObject& body) {
    RoomReply reply;
    Member* sender = memberOf(member);
    const JsonValue* dataValue = findKey(body, "data");
    const JsonObject data = dataValue ? dataValue->asObject() : JsonObject();
    const std::string action = textOf(data, "action");
    const JsonValue* infos = findKey(data, "destChannelInfos");
    const JsonObject destinations = infos ? infos->asObject() : JsonObject();
    if ((action != "start" && action != "update" && action != "stop") ||
        destinations.size() > kMaxRelayDestinations) {
        const char* why = destinations.size() > kMaxRelayDestinations
                              ? "too many destinations"
                              : "unknown relay action";
        reply.ackArgs = result(kAckRefused, why);
        reply.line = describe(member) + ": media relay \"" + action + "\" refused, " + why;
        return reply;
    }
    // The state of each destination as a media server would report it; tokens are the
    // destination's business and never leave this function.
    std::vector<std::pair<std::string, std::vector<std::pair<const char*, const char*>>>> states;
    if (action == "stop") {
        for (const std::string& name : sender->relayDestinations)
            states.push_back({name, {{"stopped", "relay stopped"}}});
        sender->relayDestinations.clear();
    } else {
        // A destination the new list leaves out stops, and its relayer hears so.
        for (const std::string& name : sender->relayDestinations)
            if (!destinations.count(name))
                states.push_back({name, {{"stopped", "relay stopped"}}});
        // With "a" and "b" relayed and a new list of "b" and "c", "a" has been noted as stopped by
        // now, and the loop adds "b" and "c" afresh, each with "connecting" and "connected".
        sender->relayDestinations.clear();
        for (const auto& destination : destinations) {
            const JsonObject info = destination.second.asObject();
            // An audience member takes this branch for each destination, so nothing is inserted
            // and its list stays empty.
            if (sender->role == "audience") {
                states.push_back({destination.first, {{"clientRoleNotHost", "only a host relays"}}});
            } else if (destination.first == sender->roomId) {
                states.push_back(
                    {destination.first, {{"invalidDestChannel", "the source channel itself"}}});
            } else if (textOf(info, "token").empty() || textOf(info, "uid").empty()) {
                states.push_back({destination.first, {{"connectFail", "no token or user id"}}});
            } else {
                sender->relayDestinations.insert(destination.first);
                states.push_back({destination.first,
                                  {{"connecting", "connecting"}, {"connected", "connected"}}});
            }
        }
    }
    std::string told;
    // Sends each step as its own notice, in order; the log line names just the last step, as in "
    // b: connected;". back() is valid because each state was pushed with at least one step.
    for (const auto& state : states) {
        for (const auto& step : state.second)
            tellRelayState(member, state.first, step.first, step.second, reply.notifications);
        told += " " + state.first + ": " + state.second.back().first + ";";
    }
    reply.ackArgs = success();
    reply.line = describe(member) + ": media relay " + action +
                 (told.empty() ? std::string(", no destinations") : told);
    return reply;
}

// Lets a host take another member out of the room. The evicted session gets "participantEvicted"
// with the reason, and the rest hear "participantLeft" from removeMember().
RoomReply RoomDirectory::evict(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    Member* sender = joinedMember(member, "evictParticipant", reply);
    if (!sender)
        return reply;
    const JsonObject body = firstObject(args);
    const std::string target = textOf(body, "id");
    // The client always names the reason, a whole number, and the evicted member is told it.
    const bool wellFormed = isText(body, "id") && isWholeNumber(body, "reason");
    const int64_t reason = wellFormed ? findKey(body, "reason")->asInt64() : 0;
    const Room& room = rooms_.at(sender->roomId);
    // Stays empty when nobody matches. The sender is left out of the search, so a host naming
    // itself gets "no such user in the room".
    std::string evicted;
    for (const std::string& key : room.members)
        if (key != member && members_.at(key).userId == target)
            evicted = key;
    // The first cause that applies is reported. `reason` is 0 for a malformed body, but such a
    // body is refused before that value is used.
    const char* why = !wellFormed              ? "no \"id\" text or no whole \"reason\""
                      : sender->role != "host" ? "only a host evicts"
                      : evicted.empty()        ? "no such user in the room"
                                               : nullptr;
    if (why) {
        reply.ackArgs = result(kAckRefused, why);
        reply.line = describe(member) + ": eviction of \"" + target + "\" refused, " + why;
        return reply;
    }
    JsonObject notice;
    notice["reason"] = reason;
    reply.notifications.push_back(
        RoomDelivery{evicted, "participantEvicted", argsText({JsonValue(std::move(notice))})});
    // Taken before the removal, after which describe() would find no entry and give the session
    // key.
    const std::string name = describe(evicted);
    removeMember(evicted, kLeftEvicted, reply.notifications);
    reply.ackArgs = success();
    reply.line = describe(member) + ": evicted " + name + " (reason " + std::to_string(reason) +
                 ")" + toldText(reply.notifications.size());
    return reply;
}

// Adds or removes a push address of the room. The address itself stays out of the log line.
RoomReply RoomDirectory::pushUrl(const std::string& member, const JsonArray& args, bool add) {
    RoomReply reply;
    const char* action = add ? "addPublishStreamUrl" : "removePublishStreamUrl";
    Member* sender = joinedMember(member, action, reply);
    if (!sender)
        return reply;
    Room& room = rooms_.at(sender->roomId);
    const std::string url = firstText(args);
    // The client sends an addition as [url, {}] and a removal as [url].
    const bool wellFormed = !url.empty() && (add ? args.size() == 2 && args[1].is(kJsonObject)
                                                 : args.size() == 1);
    // The board is asked only when the arguments have the right form, so a malformed request
    // cannot change it. A false answer has several causes, which the chain below tells apart, the
    // form first.
    const bool changed = wellFormed && (add ? room.board.addPushUrl(url, sender->userId)
                                            : room.board.removePushUrl(url));
    if (!changed) {
        // A member moved into another room removes only that room's pushes.
        const char* why = url.empty()   ? "no address"
                          : !wellFormed ? (add ? "not the address and an options object"
                                               : "more than the address")
                          : add         ? "known already, too long, or too many addresses"
                                        : "no such address in this room";
        reply.ackArgs = result(kAckRefused, why);
        reply.line = describe(member) + ": " + action + " refused, " + why;
        return reply;
    }
    // The pushes are the room's; every member hears them, the sender too.
    JsonValue notice(url);
    // An addition is told as an object with the key "url", a removal as the bare address.
    if (add) {
        JsonObject added;
        added["url"] = url;
        notice = JsonValue(std::move(added));
    }
    notifyEach(room.members, add ? "onAddPublishStreamUrl" : "onRemovePublishStreamUrl",
               argsText({notice}), reply.notifications);
    reply.ackArgs = success();
    reply.line = describe(member) + ": " + (add ? "added" : "removed") + " CDN push address" +
                 toldText(reply.notifications.size());
    return reply;
}

RoomReply RoomDirectory::setLiveTranscoding(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    Member* sender = joinedMember(member, "setLiveTranscoding", reply);
    if (!sender)
        return reply;
    Room& room = rooms_.at(sender->roomId);
    // The conditions run in order: the board is reached only with an object, and since that call
    // can change it, it has to be the last check.
    const char* why = args.empty() || !args[0].is(kJsonObject) ? "no settings object"
                      : !room.board.setLiveTranscoding(args[0]) ? "settings too large"
                                                                : nullptr;
    if (why) {
        reply.ackArgs = result(kAckRefused, why);
        reply.line = describe(member) + ": live transcoding refused, " + why;
        return reply;
    }
    notifyEach(room.members, "onSetLiveTranscoding", argsText({args[0]}), reply.notifications);
    reply.ackArgs = success();
    reply.line = describe(member) + ": live transcoding set" + toldText(reply.notifications.size());
    return reply;
}

// Serves both leaveRoom and a lost session; `reason` goes into the notices and `how` into the log
// line. Leaving without being in a room is acknowledged as success, so a repeated leaveRoom gets
// the same answer as the first.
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
    Member* found = joinedMember(member, "setClientRole", reply);
    if (!found)
        return reply;
    // args[0] exists, since onMessage() refuses an empty list; the refusal below reads it without
    // a check.
    const std::string role = firstText(args);
    if (role != "host" && role != "audience") {
        reply.ackArgs = result(kAckRefused, "neither host nor audience");
        reply.line = describe(member) + ": client role " + jsonText(args[0]) +
                     " refused, neither host nor audience";
        return reply;
    }
    // Takes effect for later events: evict() and relayControl() read the role when they are
    // called. No other member is told.
    found->role = role;
    reply.ackArgs = success();
    reply.line = describe(member) + ": client role " + role;
    return reply;
}

// Takes a member out of its room and tells the others. The member must exist, as `leaving` is used
// without a check. Order matters: it leaves the list first, so it gets none of the notices below;
// its streams are withdrawn before "participantLeft"; its entry is erased after the notices and
// relays have been read from it; an empty room goes last. Pointers to the member, and to a room it
// was alone in, are invalid afterwards.
void RoomDirectory::removeMember(const std::string& member, int32_t reason,
                                 std::vector<RoomDelivery>& notifications) {
    auto leaving = members_.find(member);
    auto room = rooms_.find(leaving->second.roomId);
    Room& r = room->second;
    r.members.erase(std::remove(r.members.begin(), r.members.end(), member), r.members.end());
    // Ends its subscriptions to other members' streams; otherwise the same session, joining again,
    // would still count as subscribed.
    for (Stream& stream : r.streams)
        stream.subscribers.erase(member);
    // erase() returns the next stream, so the iterator is advanced by hand just for the streams
    // that stay.
    for (auto stream = r.streams.begin(); stream != r.streams.end();) {
        if (stream->member != member) {
            ++stream;
            continue;
        }
        notifyRemoval(r, *stream, notifications);
        stream = r.streams.erase(stream);
    }
    notifyOthers(r, member, "participantLeft",
                 argsText({JsonValue(leaving->second.userId), JsonValue(r.channelName),
                           jsonNumber(reason)}),
                 notifications);
    // A dropped member's relays are remembered for join() to report to the user's next session in
    // this room; one who quit or was evicted leaves none. The table stays within kMaxLostRelays by
    // giving up its first entry.
    if (reason == kLeftDropped && !leaving->second.relayDestinations.empty()) {
        if (lostRelays_.size() >= kMaxLostRelays)
            lostRelays_.erase(lostRelays_.begin());
        lostRelays_[{room->first, leaving->second.userId}] = leaving->second.relayDestinations;
    }
    members_.erase(leaving);
    // With the last member go the room's streams, board and mode; the next one to join starts a
    // new room.
    if (r.members.empty())
        rooms_.erase(room);
}

// Tells one destination's state to the relaying member alone, as an "onSDK_C2S" notice named
// "ChannelMediaRelayState". customMessage() refuses to relay that name for members.
void RoomDirectory::tellRelayState(const std::string& member, const std::string& destination,
                                   const char* connState, const char* description,
                                   std::vector<RoomDelivery>& notifications) {
    JsonObject data;
    data["destChannelName"] = destination;
    data["connState"] = connState;
    data["stateDesc"] = description;
    JsonObject notice;
    notice["name"] = "ChannelMediaRelayState";
    notice["data"] = std::move(data);
    notifications.push_back(
        RoomDelivery{member, "onSDK_C2S", argsText({JsonValue(std::move(notice))})});
}

// `member` need not be in the list: removeMember() calls this after taking it out, enter() before
// putting it in.
void RoomDirectory::notifyOthers(const Room& room, const std::string& member,
                                 const std::string& event, const RelayText& args,
                                 std::vector<RoomDelivery>& notifications) const {
    for (const std::string& key : room.members)
        if (key != member)
            notifications.push_back(RoomDelivery{key, event, args});
}

// Decides by the record's "toID" whether a stream is meant for a user. A missing key or null means
// everyone; an empty list means nobody, since the loop finds no match. The publisher gets no
// special treatment here.
bool RoomDirectory::addressedTo(const Stream& stream, const std::string& userId) {
    auto target = stream.record.find("toID");
    if (target == stream.record.end() || target->second.isNull())
        return true;
    // One user id or a list of them; "" and "__all" mean everyone.
    const JsonArray ids = target->second.is(kJsonArray) ? target->second.asArray()
                                                        : JsonArray{target->second};
    for (const JsonValue& id : ids) {
        // A value that is not text must not read as the empty text, which would open the stream to
        // everyone. The control character takes its place, so [5] matches no ordinary user id.
        const std::string text = id.is(kJsonString) ? id.asString() : std::string("\x01");
        if (text.empty() || text == "__all" || text == userId)
            return true;
    }
    return false;
}

// Sends an event about a stream to those it is addressed to. The publisher is left out unless the
// stream is a library file or the room an echo room, where it receives its own stream; even then
// "toID" has to include it.
void RoomDirectory::notifyViewers(const Room& room, const Stream& stream,
                                  const std::string& event, const RelayText& args,
                                  std::vector<RoomDelivery>& notifications) const {
    // The server plays a library file itself: its publisher receives the stream as well.
    const bool libraryFile = textOf(stream.record, "type") == "media";
    for (const std::string& key : room.members)
        if ((key != stream.member || libraryFile || room.echo) &&
            addressedTo(stream, members_.at(key).userId))
            notifications.push_back(RoomDelivery{key, event, args});
}

// Viewers are found through the stream's record, so this has to run before the stream is erased.
void RoomDirectory::notifyRemoval(const Room& room, const Stream& stream,
                                  std::vector<RoomDelivery>& notifications) const {
    JsonObject removed;
    removed["id"] = stream.id;
    notifyViewers(room, stream, "onRemoveStream", argsText({JsonValue(std::move(removed))}),
                  notifications);
}

// Changes who a stream is addressed to and tells just the members for whom that makes a
// difference. Going from ["ann","bob"] to ["bob","cy"], ann gets "onRemoveStream", cy gets
// "onAddStream" with the whole record, and bob hears nothing.
RoomReply RoomDirectory::changeTargets(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    const JsonObject body = firstObject(args);
    const std::string streamId = textOf(body, "streamId");
    std::vector<Stream>::iterator stream;
    Room* room = roomWithStream(member, streamId, "changeStreamToID", reply, stream);
    if (!room)
        return reply;
    if (stream->member != member) {
        reply.ackArgs = result(kAckRefused, "not the publisher of this stream");
        reply.line = describe(member) + ": targets of stream " + streamId +
                     " refused, it is another member's";
        return reply;
    }
    // The loop below compares old and new targets after the record has been replaced, so the old
    // ones are copied here.
    const Stream before = *stream;
    const JsonValue* target = findKey(body, "toID");
    // Null and a missing "toID" both end with the key erased, which opens the stream to everyone.
    JsonObject record = stream->record;
    if (target && !target->isNull())
        record["toID"] = *target;
    else
        record.erase("toID");
    if (!fitsStreamRecord(record)) {
        reply.ackArgs = result(kAckRefused, kRecordTooLarge);
        reply.line = describe(member) + ": targets of stream " + streamId + " refused, " +
                     kRecordTooLarge;
        return reply;
    }
    stream->record = std::move(record);
    // Who sees the stream now hears of it; who no longer does hears it withdrawn.
    JsonObject removed;
    removed["id"] = streamId;
    const RelayText addedArgs(argsText({JsonValue(stream->record)}));
    const RelayText removedArgs(argsText({JsonValue(std::move(removed))}));
    for (const std::string& key : room->members) {
        if (key == member)
            continue;
        const std::string& userId = members_.at(key).userId;
        const bool saw = addressedTo(before, userId);
        const bool sees = addressedTo(*stream, userId);
        // Without this, a member shown the stream again later would still count as subscribed.
        if (saw && !sees)
            stream->subscribers.erase(key);
        if (saw != sees)
            reply.notifications.push_back(
                RoomDelivery{key, sees ? "onAddStream" : "onRemoveStream", sees ? addedArgs : removedArgs});
    }
    reply.ackArgs = success();
    reply.line = describe(member) + ": targets of stream " + streamId + " now " +
                 (target ? jsonText(*target) : std::string("null")) +
                 toldText(reply.notifications.size());
    return reply;
}

// Moves or pauses a library file by writing a "position" or "pause" attribute into its record. A
// seek with "pos" 1500 becomes {"position":1500} and goes out through changeAttributes() like
// another attribute change, so later joiners get it as well.
RoomReply RoomDirectory::controlMedia(const std::string& member, const JsonArray& args) {
    RoomReply reply;
    const std::string streamId = firstText(args);
    std::vector<Stream>::iterator stream;
    Room* room = roomWithStream(member, streamId, "controlmedia", reply, stream);
    if (!room)
        return reply;
    const JsonObject control = args.size() > 1 ? args[1].asObject() : JsonObject();
    const std::string type = textOf(control, "type");
    // For an unknown type this looks up "pause", which does not matter: the chain below names the
    // unknown type before it looks at the value.
    const JsonValue* value = findKey(control, type == "seek" ? "pos" : "pause");
    // A position is an unsigned whole number, a pause a boolean: nothing else is converted.
    const bool wellTyped =
        value && (type == "seek" ? isWholeCount(*value) : value->is(kJsonBool));
    // The first cause that applies is reported. `*value` is read below only when none does, so it
    // is not null there.
    const char* why = stream->member != member            ? "not the publisher of this stream"
                      : textOf(stream->record, "type") != "media" ? "not a library file"
                      : type != "seek" && type != "pause" ? "neither seek nor pause"
                      : !value                             ? "no value"
                      : !wellTyped                         ? "a value of the wrong type"
                                                           : nullptr;
    if (why) {
        reply.ackArgs = result(kAckRefused, why);
        reply.line = describe(member) + ": controlmedia of stream " + streamId + " refused, " + why;
        return reply;
    }
    // The file plays on from there: its attributes say so to everyone who receives it.
    JsonObject attrs;
    attrs[type == "seek" ? "position" : "pause"] = *value;
    if (!changeAttributes(*room, *stream, attrs, reply.notifications)) {
        reply.ackArgs = result(kAckRefused, kRecordTooLarge);
        reply.line = describe(member) + ": controlmedia of stream " + streamId + " refused, " +
                     kRecordTooLarge;
        return reply;
    }
    reply.ackArgs = success();
    reply.line = describe(member) + ": " + type + " of library file " + streamId + " now " +
                 jsonText(JsonValue(attrs)) + toldText(reply.notifications.size());
    return reply;
}

// Names a member for the log: "ann in room1" while it is in a room, the bare session key
// otherwise.
std::string RoomDirectory::describe(const std::string& member) const {
    auto found = members_.find(member);
    if (found == members_.end())
        return member;
    return found->second.userId + " in " + found->second.roomId;
}

// Null means the session is in no room. The pointer refers to the entry in members_ and is invalid
// once removeMember() has run for that member, so moveRoom() copies the entry first.
RoomDirectory::Member* RoomDirectory::memberOf(const std::string& member) {
    auto found = members_.find(member);
    return found == members_.end() ? nullptr : &found->second;
}

// The common start of the stream handlers: finds the sender's room and, in `stream`, the stream
// with this id. Null means that a refusal is already in `reply`. A stream addressed to others is
// reported exactly like one that does not exist, while its publisher always finds it. The iterator
// holds until a stream is added to the room or erased from it.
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
    // A stream announced to others only does not exist for this member.
    if (stream != room.streams.end() && stream->member != member &&
        !addressedTo(*stream, found->userId))
        stream = room.streams.end();
    if (stream == room.streams.end()) {
        reply.ackArgs = result(kAckNoSuchStream, "stream is not exist");
        reply.line = describe(member) + ": " + action + " of unknown stream \"" + streamId + "\"";
        return nullptr;
    }
    return &room;
}

// Gives the list's end() when no stream has the id, so the result has to be compared before it is
// read. The search stays within one room; an id from another room is not found.
std::vector<RoomDirectory::Stream>::iterator RoomDirectory::findStream(
    Room& room, const std::string& streamId) {
    return std::find_if(room.streams.begin(), room.streams.end(),
                        [&](const Stream& s) { return s.id == streamId; });
}

} // namespace orvo
