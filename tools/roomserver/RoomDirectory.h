#pragma once

#include "common/JsonValue.h"
#include "tools/roomserver/JoinSigner.h"
#include "tools/roomserver/RoomMessageBoard.h"
#include "tools/roomserver/RoomReply.h"
#include "transport/UdpMessageSession.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvo {

struct SignalMessage;

// The rooms of the loopback signalling server, without any socket: who is in which room,
// which streams they publish, what each message is answered and whom it is told. Members are
// named by their session (an opaque key, the server uses the client's address and port).
//
// Answers: "joinRoom" [0, {"currServerTs", "userlist", "roominfo": {"streams"}, "msglist",
// "sdkmsglist" (when a control notice was kept), "cdnliveinfos" (once transcoding was set)}];
// "publish" [0, stream id] (its body must carry the members the client always writes:
// "audio", "data", "extensionId", "minVideoBW", "norecord", "state", "superversion", then a
// source text); "subscribe" [0, true]; every other served event [0]. Refusals
// carry a code and a text: 1 not in a room, 2 no such stream (also to an "unsubscribe" of a
// stream the member did not subscribe), 3 an event this server does not
// serve, 5 channel mode differs from the room's, 6 refused (a key missing, a wrong join
// signature, a "version" or "vcodec" other than the client's 3 and 2, a "sdkinfo" channel name
// other than the "roomId", another user's stream, message or properties, too many streams, a
// stream record that would outgrow kMaxStreamRecordBytes, a room whose join answer would
// outgrow kMaxAnswerBytes, not a host, a server notice's name, an "unsubscribe" or "unpublish"
// without its {"reason"} object and whole number); a "publish" refusal has null in
// place of the stream id before its text, where the client reads it.
// Answers go out only for texts with an id; the client sends most commands without one. A text
// whose arguments are no JSON array, or none at all (the client sends null for none), is
// refused (6) whatever its event, and acts on nothing.
//
// Streams, to the other members: "onAddStream" [the publish body with "id", "user" and
// "type"], "onRemoveStream" [{"id"}], "onUpdateAttributeStream" [{"id", "attrs"}] (the
// attributes are also kept in the record for later joiners). A publish body's "toID" (a user
// id or a list of them) limits who hears of the stream and may subscribe it;
// "changeStreamToID" [{"streamId", "toID"}] changes it, announcing or withdrawing the stream
// for the members that gain or lose it. A library file (type "media") is played by the server
// for the whole room, so its publisher hears of it too; "controlmedia" [stream id, {"type":
// "seek", "pos"} or {"type": "pause", "pause"}] from the publisher (a position a whole number
// of at least 0, a pause a boolean) becomes the "position" or "pause" attribute as it came.
// Users: "participantJoined"
// [{"id", "properties"}], "participantLeft" [uid, channel name, reason 0 left, 1 dropped,
// 2 evicted]; "evictParticipant" {"id", "reason" (a whole number)} from a host gives the
// evicted "participantEvicted" [{"reason"}] and removes it; "setClientRole" ["host" or
// "audience"] sets the sender's role. "joinOtherRoom" [room id, options] moves the member into that
// room (of the same channel mode) and is answered like a join; the others of the old room hear
// it leave (reason 0), those of the new one "participantJoined" with "fromChannelName".
// A network-test room (its id a GUID and ":serverMediaNetDect") echoes: its member hears of
// its own streams as the others would and may subscribe them; "subscribe" may carry "delay"
// (milliseconds, a whole number of at least 0); a "signaling_message" offer or candidate about
// an own stream names its connection by "ispublisher" (stream settings without it are the
// sending connection's).
// Media negotiation stands in for the media server: a "signaling_message" offer for a stream of
// the sender's room (its own, or one it subscribed) is answered to the sender with
// "signaling_message_mediaserver" {"streamId", "ispublisher", "mess": {"type": "answer",
// "sdp"}} and then the same with "mess" {"type": "ready"}; candidates and "updatestream"
// settings are only noted.
// Room messages go to the members named by "toID" ("" and "__all" everyone else, "__none"
// nobody, else that user): "setProperty" [{"id", "fromID", "properties"}] (refused when "id"
// is another member's user id),
// "sendChatMessage" [{"fromID", "msg", "extraData", "toID"}] (to "__none" with a
// "fromTranslateLanguage" it comes back to the sender as its translation), "pubMsg" [the
// message with "fromID", "ts" (Unix seconds), "seq"] (kept for later joiners unless
// "do_not_save"), "delMsg" [the message with "fromID", "ts" and the kept "seq"]; a "pubMsg" or
// "delMsg" naming the id of a message kept from another sender is refused. A room message whose
// relay would not leave as one message is refused (6) and told to nobody.
// "SDK_C2S": "RecordControl" (its "data" naming one of the four "actionMethod"s and a whole
// "recordState", as the client writes it) goes to the whole room as "onSDK_C2S" [{"name",
// "data"}] and is kept (so it is refused above the board's bound); "ChannelMediaRelayControl" gives the sender "onSDK_C2S"
// "ChannelMediaRelayState" [{"name", "data": {"destChannelName", "connState", "stateDesc"}}]
// per destination ("connecting" then "connected"; "clientRoleNotHost", "invalidDestChannel",
// "connectFail"; "stopped" on stop, for a destination a start or update leaves out, and for
// each one when a move ends the relay; "connectLost", after its join answer, to a user whose
// relay ended with its dropped session, once it is back in that room); a relay state is its
// relayer's and is not kept for joiners. Other names go to the other members as "onSDK_C2S"
// [{"name", "data", "fromID"}], except the names of the server's own notices, which are
// refused.
// CDN: "addPublishStreamUrl" [url, {}] / "removePublishStreamUrl" [url] (exactly these) give
// the room "onAddPublishStreamUrl" [{"url"}] / "onRemovePublishStreamUrl" [url], and the sender
// [0]; a removal of an address the sender's room has not (one of a room it moved away from
// included) is refused (6) and told to nobody; "setLiveTranscoding"
// gives it "onSetLiveTranscoding" [settings]; both are kept for joiners, so an address or
// settings above the board's bounds (RoomMessageBoard) are refused.
//
// Thread contract: not synchronised; the server calls it from its one thread.
class RoomDirectory {
public:
    static constexpr int32_t kAckSuccess = 0;
    static constexpr int32_t kAckNotInRoom = 1;
    static constexpr int32_t kAckNoSuchStream = 2;
    static constexpr int32_t kAckUnknownEvent = 3;
    static constexpr int32_t kAckModeMismatch = 5;
    static constexpr int32_t kAckRefused = 6;

    // "participantLeft" reasons: left with "leaveRoom", or the session ended or was replaced.
    static constexpr int32_t kLeftQuit = 0;
    static constexpr int32_t kLeftDropped = 1;
    static constexpr int32_t kLeftEvicted = 2;

    // A member's streams are capped: each costs every other member a subscription.
    static constexpr size_t kMaxStreamsPerMember = 32;
    // Media relay destinations of one member at a time, as the client allows.
    static constexpr size_t kMaxRelayDestinations = 4;
    // Relays that ended with a dropped session, kept for their user's return to the room; at
    // most this many users' (then an arbitrary one goes).
    static constexpr size_t kMaxLostRelays = 1024;
    // A stream's record (the publish body with its attributes and targets, as the server keeps
    // and announces it) stays this small: every joiner receives all records in one answer.
    static constexpr size_t kMaxStreamRecordBytes = 16384;
    // A join or move answer leaves as one message; the rest of a message is its frame.
    static constexpr size_t kMaxAnswerBytes = UdpMessageSession::kMaxMessageBytes - 1024;

    // `nowMs` gives the wall clock in Unix milliseconds ("currServerTs").
    RoomDirectory(const JoinSigner& signer, std::function<int64_t()> nowMs);

    // One message of the session `member`.
    RoomReply onMessage(const std::string& member, const SignalMessage& message);
    // The session `member` ended without leaving (`why`, for the line): it leaves as dropped.
    RoomReply onSessionEnded(const std::string& member, const std::string& why);

    size_t roomCount() const { return rooms_.size(); }
    // "u1 in demo" for the lines; the session key when it is no member.
    std::string describe(const std::string& member) const;
    // The user ids of a room in the order they joined; empty for an unknown room.
    std::vector<std::string> usersOf(const std::string& roomId) const;

private:
    struct Member {
        std::string userId;
        std::string roomId;
        std::string homeRoomId;  // the room it joined; roomId differs after "joinOtherRoom"
        std::string role;  // "host" or "audience"
        bool hasProperties = false;
        JsonValue properties;
        std::set<std::string> relayDestinations;
    };
    struct Stream {
        std::string id;
        std::string member;
        JsonObject record;
        // The members that subscribed it and did not unsubscribe: only they negotiate its
        // receiving connection.
        std::set<std::string> subscribers;
    };
    struct Room {
        std::string channelName;
        std::string mode;
        std::vector<std::string> members;  // in join order
        std::vector<Stream> streams;       // in publish order
        RoomMessageBoard board;
        // A network-test room: its member hears of its own streams too (the echo).
        bool echo = false;
    };

    RoomReply join(const std::string& member, const JsonArray& args);
    RoomReply publish(const std::string& member, const JsonArray& args);
    RoomReply subscribe(const std::string& member, const JsonArray& args);
    RoomReply unsubscribe(const std::string& member, const JsonArray& args);
    RoomReply unpublish(const std::string& member, const JsonArray& args);
    RoomReply leave(const std::string& member, int32_t reason, const std::string& how);
    RoomReply setClientRole(const std::string& member, const JsonArray& args);
    RoomReply updateAttributes(const std::string& member, const JsonArray& args);
    // The attributes change in the stream's record and "onUpdateAttributeStream" tells its
    // viewers; false, nothing changed, when the record would outgrow kMaxStreamRecordBytes.
    bool changeAttributes(const Room& room, Stream& stream, const JsonObject& attrs,
                          std::vector<RoomDelivery>& notifications) const;
    static bool fitsStreamRecord(const JsonObject& record);
    // "signaling_message": offers, candidates and stream settings meant for the media server.
    RoomReply negotiate(const std::string& member, const JsonArray& args);
    RoomReply setProperty(const std::string& member, const JsonArray& args);
    RoomReply chat(const std::string& member, const JsonArray& args);
    RoomReply publishMessage(const std::string& member, const JsonArray& args);
    RoomReply deleteMessage(const std::string& member, const JsonArray& args);
    // A kept message is its sender's: a "pubMsg" or "delMsg" (`action`) of another member
    // naming its id is refused (true, the refusal in reply) and told to nobody.
    bool refusedForeignMessage(const Room& room, const Member& sender, const std::string& member,
                               const std::string& id, const char* action,
                               RoomReply& reply) const;
    // A relay carries more than its sender sent (the sender's id, a time, a sequence, numbers
    // written out in full), so a message that reached the server may not leave again as one:
    // true, with the refusal of `event` in reply, when `args` as `event` would not.
    bool refusedTooLargeToRelay(const std::string& member, const std::string& event,
                                const std::string& args, RoomReply& reply) const;
    RoomReply customMessage(const std::string& member, const JsonArray& args);
    RoomReply recordControl(const std::string& member, const JsonObject& body);
    RoomReply relayControl(const std::string& member, const JsonObject& body);
    RoomReply evict(const std::string& member, const JsonArray& args);
    RoomReply pushUrl(const std::string& member, const JsonArray& args, bool add);
    RoomReply setLiveTranscoding(const std::string& member, const JsonArray& args);
    // "changeStreamToID": the publisher names anew whom its stream is announced to.
    RoomReply changeTargets(const std::string& member, const JsonArray& args);
    // "controlmedia": the publisher of a library file seeks or pauses it; everyone receiving
    // the file hears the new "position" or "pause" attribute.
    RoomReply controlMedia(const std::string& member, const JsonArray& args);
    // "joinOtherRoom": the member moves into the named room (back into its own one too).
    RoomReply moveRoom(const std::string& member, const JsonArray& args);

    // The room as the acknowledgement of a join or a move tells it to `userId`.
    JsonObject roomState(const Room& room, const std::string& userId) const;
    // The acknowledgement's arguments with that state; empty above kMaxAnswerBytes.
    std::string entryAnswer(const Room& room, const std::string& userId) const;
    // The member is added to `room`; its others hear "participantJoined" (with
    // "fromChannelName" when it comes over from `fromRoom`).
    void enter(Room& room, const std::string& member, const std::string& fromRoom,
               std::vector<RoomDelivery>& notifications);

    // The member and its room; null, with the "not in a room" refusal of `action` in reply.
    Member* joinedMember(const std::string& member, const char* action, RoomReply& reply);
    // joinedMember for the room message `event`, also null, refused, when its body lacks a text
    // the client always writes into it ("id" and "toID" of "setProperty", "msg" and "toID" of
    // "sendChatMessage", "id", "name" and "toID" of "pubMsg" and "delMsg", "name" of "SDK_C2S"),
    // or gives "pubMsg" an "associatedUserID" or "associatedMsgID" that is no text.
    Member* messageSender(const std::string& member, const char* event, const JsonArray& args,
                          RoomReply& reply);
    // The members a message to `toId` goes to: "" and "__all" every other member, "__none"
    // nobody, any other text the members of that user id.
    std::vector<std::string> recipients(const Room& room, const std::string& member,
                                        const std::string& toId) const;
    // Whether a stream is announced to `userId`: its record's "toID" (one user id or a list;
    // absent, null, "" or "__all": everyone).
    static bool addressedTo(const Stream& stream, const std::string& userId);
    // To the members other than the publisher (in an echo room, and for a library file, the
    // publisher too) that the stream is announced to.
    void notifyViewers(const Room& room, const Stream& stream, const std::string& event,
                       const RelayText& args, std::vector<RoomDelivery>& notifications) const;
    void notifyRemoval(const Room& room, const Stream& stream,
                       std::vector<RoomDelivery>& notifications) const;
    static void notifyEach(const std::vector<std::string>& keys, const std::string& event,
                           const RelayText& args, std::vector<RoomDelivery>& notifications);

    // The member's removal: its streams' "onRemoveStream" and the "participantLeft" go to
    // the rest of the room (appended to `notifications`); an empty room is dropped.
    void removeMember(const std::string& member, int32_t reason,
                      std::vector<RoomDelivery>& notifications);
    void notifyOthers(const Room& room, const std::string& member, const std::string& event,
                      const RelayText& args, std::vector<RoomDelivery>& notifications) const;
    // The member hears the relay state of `destination`.
    static void tellRelayState(const std::string& member, const std::string& destination,
                               const char* connState, const char* description,
                               std::vector<RoomDelivery>& notifications);
    Member* memberOf(const std::string& member);
    std::vector<Stream>::iterator findStream(Room& room, const std::string& streamId);
    // The member's room, with `stream` at streamId in it; null, with the refusal of `action`
    // in reply, when the member is in no room or the room has no such stream for it.
    Room* roomWithStream(const std::string& member, const std::string& streamId,
                         const char* action, RoomReply& reply,
                         std::vector<Stream>::iterator& stream);
    std::string joinRefusal(const JsonObject& body) const;

    const JoinSigner& signer_;
    const std::function<int64_t()> nowMs_;
    std::map<std::string, Member> members_;
    std::map<std::string, Room> rooms_;
    // By (room id, user id): the destinations relayed when that user's session was dropped.
    std::map<std::pair<std::string, std::string>, std::set<std::string>> lostRelays_;
    uint64_t nextStreamId_ = 1;
};

} // namespace orvo
