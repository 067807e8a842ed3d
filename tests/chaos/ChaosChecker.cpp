/*
 * Judges a finished chaos run: from the members' timelines, the server's log and the faults played
 * it works out what each member should have seen, and lists each departure as a violation. check
 * is the entry point. It first fixes the moment just before the first member left, because
 * presence, rooms, streams, properties and pushes are compared as they stood then, and afterwards
 * runs the checks over each timeline and across all of them. The server's log decides which
 * members share a room. Messages are judged only where no fault, outage or move was near, and the
 * rejoins are gathered as figures without adding violations. The walks over a timeline rely on its
 * entries being in order of time.
 */
#include "tests/chaos/ChaosChecker.h"

#include "common/JsonReader.h"
#include "room/channel/messages/PushUrlMask.h"
#include "tests/chaos/member/LastingThreads.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace orvo {
namespace {

// The engine thread's name as the system keeps it (its first 15 bytes).
const std::string kEngineThread = std::string("OrvoEngineImplThread").substr(0, 15);
// Ten minutes. A connection given up after 599999 ms of outage is a violation, after 600000 ms it
// is not.
constexpr int64_t kReconnectWindowMs = 600000;
// A fault disturbs the room from its start until the lines have noticed it and rejoined.
constexpr int64_t kDisturbanceMs = 30000;
// A message sent while settled reaches everyone within this.
constexpr int64_t kDeliveryMs = 3000;

// A JSON text as the system writes it, so that texts of one value compare equal; "" stays "".
std::string sameJson(const std::string& text) {
    // A text that does not parse is returned unchanged, so it still compares equal to the very
    // same text.
    JsonValue value;
    return text.empty() || !parseJson(text, value) ? text : jsonText(value);
}

// Names the place of a violation, for example "u1 at 1200 onUserOnline uid=u2".
std::string where(const MemberTimeline& timeline, const MemberTimeline::Entry& entry) {
    std::ostringstream out;
    out << timeline.uid << " at " << entry.ms << " " << entry.name;
    for (const auto& field : entry.fields)
        out << " " << field.first << "=" << field.second;
    return out.str();
}

// When the member began its leave; the largest time when it never did.
int64_t leavingTime(const MemberTimeline& timeline) {
    // The largest time lets callers take the minimum over all members without a special case for
    // one that never left.
    for (const auto& entry : timeline.entries)
        if (entry.kind == "note" && entry.name == "leaving")
            return entry.ms;
    return std::numeric_limits<int64_t>::max();
}

// Joined for the whole of [from, to].
bool joinedThroughout(const MemberTimeline& timeline, int64_t from, int64_t to) {
    // The state at from is settled here, so the loop looks only at what comes after it, up to and
    // including to.
    if (!timeline.joinedAt(from))
        return false;
    // Any onChannelConnectionState ends the stretch, whatever its state, because even a good one
    // means that the connection was in motion.
    for (const auto& entry : timeline.entries)
        if (entry.ms > from && entry.ms <= to &&
            (entry.isCallback("onChannelConnectionState") || entry.isCallback("onConnectionLost") ||
             entry.isCallback("onLocalUserEvicted") || entry.isCallback("onLeaveChannel")))
            return false;
    return true;
}

// Whether the member's room may change near ms: a move asked for or answered, or a rejoin away
// from home (its move back is answered silently), within kDeliveryMs either side.
bool movingNear(const MemberTimeline& timeline, int64_t ms) {
    // Away counts at either end of the window, so that a member which is home again within the 3
    // seconds is still treated as moving.
    const bool away = timeline.roomAt(ms) != timeline.homeRoom() ||
                      timeline.roomAt(ms + kDeliveryMs) != timeline.homeRoom();
    // For ms = 10000 the window runs from 7000 to 13000. The calls and the result of a move count
    // wherever the member is, a rejoin only for a member away from home.
    for (const auto& entry : timeline.entries)
        if (entry.ms >= ms - kDeliveryMs && entry.ms <= ms + kDeliveryMs &&
            (entry.isCall("joinOtherChannel") || entry.isCall("leaveOtherChannel") ||
             entry.isCallback("onJoinOtherChannelResult") ||
             (away && entry.isCallback("onRejoinChannelSuccess"))))
            return true;
    return false;
}

// Both in the same room from ms to ms + kDeliveryMs, neither moving.
bool inOneRoomThroughout(const MemberTimeline& a, const MemberTimeline& b, int64_t ms) {
    // With no move near, the rooms at ms stand for the whole stretch, so one comparison is enough.
    return !movingNear(a, ms) && !movingNear(b, ms) && a.roomAt(ms) == b.roomAt(ms);
}

// The room the server's last start has uid in; "" when none.
std::string roomOf(const std::map<std::string, std::string>& rooms, const std::string& uid) {
    // Two members without a room would compare equal, so callers that compare rooms must rule out
    // the empty name first.
    const auto found = rooms.find(uid);
    return found == rooms.end() ? std::string() : found->second;
}

// Follows the member's outages to see that it never gave up too early, and then that it was joined
// at the end. With a bad state at 5000 and onConnectionLost at 65000 the outage was 60000 ms,
// which is a violation.
void checkJoinedAndLost(const MemberTimeline& timeline, int64_t roomEndMs,
                        std::vector<std::string>& violations) {
    int64_t outageStart = -1;
    bool lost = false;
    for (const auto& entry : timeline.entries) {
        // Only the first state other than "3" starts the outage. Later ones must not move the
        // start, or a long outage would look short.
        if (entry.isCallback("onChannelConnectionState") && entry.field("state") != "3" &&
            outageStart < 0)
            outageStart = entry.ms;
        // A join or rejoin ends the outage, so the next bad state starts a new one.
        if (entry.isCallback("onJoinChannelSuccess") || entry.isCallback("onRejoinChannelSuccess"))
            outageStart = -1;
        if (entry.isCallback("onConnectionLost")) {
            lost = true;
            // A loss with no outage before it counts as 0 ms and is thus a violation too.
            const int64_t outage = outageStart < 0 ? 0 : entry.ms - outageStart;
            if (outage < kReconnectWindowMs)
                violations.push_back(where(timeline, entry) + ": connection lost after " +
                                     std::to_string(outage) +
                                     " ms, inside the reconnection window");
        }
    }
    // A member that lost its connection need not be joined at the end; whether the loss itself was
    // allowed has been judged in the loop.
    if (leavingTime(timeline) == std::numeric_limits<int64_t>::max())
        violations.push_back(timeline.uid + " never left");
    else if (!lost && !timeline.joinedAt(roomEndMs))
        violations.push_back(timeline.uid + " was not joined when the first member left");
}

// Looks for users reported online twice, and then compares those online at roomEndMs with the
// roommates that the server names.
void checkPresence(const MemberTimeline& timeline, const std::set<std::string>& others,
                   int64_t roomEndMs, std::vector<std::string>& violations) {
    // Held online line by line: several callbacks may share a millisecond.
    std::set<std::string> held;
    for (const auto& entry : timeline.entries) {
        if (entry.ms > roomEndMs)
            break;
        // A join or rejoin lists the room anew, so users heard of again after it are no
        // duplicates.
        if (entry.isCallback("onJoinChannelSuccess") || entry.isCallback("onRejoinChannelSuccess"))
            held.clear();
        else if (entry.isCallback("onUserOffline"))
            held.erase(entry.field("uid"));
        else if (entry.isCallback("onUserOnline") && !held.insert(entry.field("uid")).second)
            violations.push_back(where(timeline, entry) + ": the user was online already");
    }
    std::set<std::string> online;
    for (const auto& user : timeline.onlineAt(roomEndMs))
        online.insert(user.first);
    // The sets must be equal: a missing roommate is as much a violation as a user too many.
    if (online != others) {
        // Text for the message only; it hides the set of the same name above.
        std::string held;
        for (const std::string& uid : online)
            held += " " + uid;
        violations.push_back(timeline.uid + " held online when the first member left:" + held);
    }
}

// A rejoin's answer lists the room anew; by its onMsgListEnd each user held online before the
// outage is listed again or reported offline, and each other user's stream held published is
// listed again, reported unpublished or goes with its user: nobody vanishes unreported.
void checkRejoinRoster(const MemberTimeline& timeline, int64_t roomEndMs,
                       std::vector<std::string>& violations) {
    // Users and streams kept together, so that the state before a rejoin can be set aside and
    // emptied in one step.
    struct Roster {
        std::set<std::string> users;
        std::set<std::string> streams;  // "uid/connectionId"
    };
    Roster held;    // online and published
    Roster before;  // held when the last rejoin came
    Roster told;    // heard of since the last rejoin, either way
    std::set<std::string> usersGone;  // reported offline since the last rejoin
    bool listing = false;             // from a rejoin to its onMsgListEnd
    for (const auto& entry : timeline.entries) {
        if (entry.ms > roomEndMs)
            break;
        const std::string uid = entry.field("uid");
        const std::string stream = uid + "/" + entry.field("connectionId");
        // After a plain join there is nothing to compare with, so onMsgListEnd is not judged until
        // the next rejoin.
        if (entry.isCallback("onJoinChannelSuccess")) {
            held = Roster();
            listing = false;
        } else if (entry.isCallback("onRejoinChannelSuccess")) {
            // What was held becomes the list to account for. If a second rejoin comes before the
            // first one's onMsgListEnd, the comparison starts over from what had been listed again
            // by then.
            before = std::move(held);
            held = Roster();
            told = Roster();
            usersGone.clear();
            listing = true;
        } else if (entry.isCallback("onUserOnline")) {
            held.users.insert(uid);
            told.users.insert(uid);
        } else if (entry.isCallback("onUserOffline")) {
            held.users.erase(uid);
            // Going offline counts as having been told of, just like being listed again; only
            // silence is a violation.
            told.users.insert(uid);
            usersGone.insert(uid);
            // The slash belongs to the prefix: "u1/" must not match a stream of "u10". erase
            // returns the next element, so the loop may go on after it.
            for (auto it = held.streams.begin(); it != held.streams.end();)
                it = it->rfind(uid + "/", 0) == 0 ? held.streams.erase(it) : std::next(it);
        } else if (entry.isCallback("onUserPublished") || entry.isCallback("onUserUnpublished")) {
            if (entry.isCallback("onUserPublished"))
                held.streams.insert(stream);
            else
                held.streams.erase(stream);
            // Published or unpublished, the stream has been accounted for.
            told.streams.insert(stream);
        } else if (entry.isCallback("onMsgListEnd") && listing) {
            // Only the first onMsgListEnd after a rejoin is judged. If u2 and u3 were online
            // before it and only u2 has been heard of since, u3 is reported here.
            listing = false;
            for (const std::string& user : before.users)
                if (told.users.count(user) == 0)
                    violations.push_back(where(timeline, entry) + ": " + user +
                                         " vanished in the rejoin without onUserOffline");
            // The member's own library file is published again by its channel and heard once
            // the server has it again, after the lists (the end's holdings check it).
            for (const std::string& gone : before.streams)
                if (told.streams.count(gone) == 0 &&
                    gone.rfind(timeline.uid + "/", 0) != 0 &&
                    usersGone.count(gone.substr(0, gone.find('/'))) == 0)
                    violations.push_back(where(timeline, entry) + ": stream " + gone +
                                         " vanished in the rejoin without onUserUnpublished");
        }
    }
}

// Checks on which thread the callbacks ran and what the member left behind at its release.
void checkThreads(const MemberTimeline& timeline, std::vector<std::string>& violations) {
    bool released = false;
    bool threadsCounted = false;
    for (const auto& entry : timeline.entries) {
        // onDecompressResult and onFirstRemoteVideoFrame are exempt. The names are compared in
        // their shortened form, because that is how the timeline's thread names are matched with
        // kEngineThread.
        if (entry.kind == "callback" && entry.name != "onDecompressResult" &&
            entry.name != "onFirstRemoteVideoFrame" && entry.thread != kEngineThread)
            violations.push_back(where(timeline, entry) + ": called on thread " + entry.thread);
        if (entry.kind == "note" && entry.name == "released")
            released = true;
        if (entry.kind == "note" && entry.name == "threadsLeft") {
            threadsCounted = true;
            if (entry.field("count") != "0" && entry.field("names") != kMediaStandInThread)
                violations.push_back(timeline.uid + ": release(true) left " +
                                     entry.field("count") + " threads: " + entry.field("names"));
        }
    }
    // Both notes are required, so a member that ended before counting its threads does not pass
    // for want of an entry.
    if (!released || !threadsCounted)
        violations.push_back(timeline.uid + " did not finish its release");
}

// Checks the order and number of the publish callbacks in each timeline, and then what each member
// held at roomEndMs.
void checkStreams(const std::vector<MemberTimeline>& timelines,
                  const std::map<std::string, std::string>& rooms, int64_t roomEndMs,
                  ChaosChecker::Verdict& verdict) {
    // Set as soon as one publish call succeeded or one stream was seen. Without either there is
    // nothing to compare, and the verdict shows that streams were not checked.
    for (const auto& timeline : timelines)
        for (const auto& entry : timeline.entries)
            if ((entry.isCall("publish") && entry.field("result") == "0") ||
                entry.isCallback("onUserPublished"))
                verdict.streamsChecked = true;
    if (!verdict.streamsChecked)
        return;
    for (const auto& timeline : timelines) {
        std::map<std::string, int> published;  // "uid/connectionId" held published
        // Held online line by line: several callbacks may share a millisecond.
        std::set<std::string> online;
        for (const auto& entry : timeline.entries) {
            if (entry.ms > roomEndMs)
                break;
            const std::string uid = entry.field("uid");
            const std::string key = uid + "/" + entry.field("connectionId");
            if (entry.isCallback("onUserOnline"))
                online.insert(uid);
            if (entry.isCallback("onUserOffline")) {
                // The user's streams go with it, so hearing of them again after it returns is not
                // a duplicate.
                online.erase(uid);
                for (auto it = published.begin(); it != published.end();)
                    it = it->first.rfind(uid + "/", 0) == 0 ? published.erase(it) : std::next(it);
            }
            if (entry.isCallback("onUserUnpublished"))
                published.erase(key);
            // A join's or rejoin's acknowledgement lists the room's users and streams anew (a
            // join again after an eviction's leave hears them all once more).
            if (entry.isCallback("onJoinChannelSuccess") ||
                entry.isCallback("onRejoinChannelSuccess")) {
                online.clear();
                published.clear();
            }
            if (!entry.isCallback("onUserPublished"))
                continue;
            // A member hears of its own library files, never of itself online.
            if (uid != timeline.uid && online.count(uid) == 0)
                verdict.violations.push_back(where(timeline, entry) +
                                             ": published before the user was online");
            // An unpublish removes the key, so the count passes 1 only when the same stream is
            // published twice with nothing in between to end it.
            if (++published[key] > 1)
                verdict.violations.push_back(where(timeline, entry) +
                                             ": the stream was seen already");
        }
    }
    for (const std::string& mismatch : ChaosChecker::streamMismatches(timelines, rooms, roomEndMs))
        verdict.violations.push_back(mismatch + " when the first member left");
}

// Whether a fault disturbed the room at ms.
bool disturbed(const ChaosRoom::Record& record, int64_t ms) {
    // For a fault from 10000 to 15000 the room is disturbed from 7000 to 45000. The 3 seconds
    // before the start cover messages that were still on their way when it struck, and max covers
    // a fault whose end lies before its start.
    for (const auto& fault : record.faults)
        if (ms >= fault.startMs - kDeliveryMs &&
            ms <= std::max(fault.startMs, fault.endMs) + kDisturbanceMs)
            return true;
    return false;
}

// Matches each message sent with the receipts of all other members. Duplicates are always
// violations; a missing message is one only if its delivery was owed and the sender was not told
// of a failure.
void checkMessages(const ChaosRoom::Record& record, ChaosChecker::Verdict& verdict) {
    const auto& timelines = record.timelines;
    for (const auto& timeline : timelines)
        for (const auto& entry : timeline.entries)
            if ((entry.isCall("sendChatMsg") || entry.isCall("pubMsg")) &&
                entry.field("result") == "0")
                verdict.messagesChecked = true;
    if (!verdict.messagesChecked)
        return;
    // Receipts per receiver, kind and message id.
    std::map<std::string, int> receipts;
    for (const auto& timeline : timelines)
        for (const auto& entry : timeline.entries) {
            // A chat message is identified by its text, a published one by its id, so these must
            // be unique within a run or different messages would be counted as one.
            if (entry.isCallback("onChatMessage"))
                ++receipts[timeline.uid + " chat " + entry.field("msg")];
            // Messages that come with the join list are repeats for a member that joined later, so
            // they do not count as a delivery.
            if (entry.isCallback("onPubMsg") && entry.field("fromJoinList") != "1")
                ++receipts[timeline.uid + " pubMsg " + entry.field("id")];
        }
    // The sum counts each receipt, duplicates included.
    for (const auto& receipt : receipts)
        verdict.messagesReceived += receipt.second;
    for (const auto& sender : timelines) {
        for (const auto& entry : sender.entries) {
            const bool chat = entry.isCall("sendChatMsg");
            if ((!chat && !entry.isCall("pubMsg")) || entry.field("result") != "0")
                continue;
            ++verdict.messagesSent;
            const std::string id = entry.field(chat ? "msg" : "id");
            bool reportedFailed = false;
            // The sender was told of a failure if a later callback of its own, onError or one with
            // "Fail" in its name, has the message's id in any of its fields.
            for (const auto& later : sender.entries)
                if (later.kind == "callback" && later.ms >= entry.ms &&
                    (later.name.find("Fail") != std::string::npos || later.name == "onError"))
                    for (const auto& field : later.fields)
                        reportedFailed = reportedFailed || field.second == id;
            for (const auto& receiver : timelines) {
                if (&receiver == &sender)
                    continue;
                const auto found =
                    receipts.find(receiver.uid + (chat ? " chat " : " pubMsg ") + id);
                const int count = found == receipts.end() ? 0 : found->second;
                if (count > 1) {
                    ++verdict.messagesDuplicated;
                    verdict.violations.push_back(receiver.uid + " got " + id + " " +
                                                 std::to_string(count) + " times");
                }
                // A delivery is owed only if no fault was near and, for the 3 seconds after the
                // sending, both sides stayed joined and in one room.
                const bool owed = !disturbed(record, entry.ms) &&
                                  joinedThroughout(sender, entry.ms, entry.ms + kDeliveryMs) &&
                                  joinedThroughout(receiver, entry.ms, entry.ms + kDeliveryMs) &&
                                  inOneRoomThroughout(sender, receiver, entry.ms);
                if (!owed)
                    continue;
                // Counted before the outcome is known, so messages reported failed are among those
                // owed but not among those lost.
                ++verdict.messagesOwed;
                if (count == 0 && !reportedFailed) {
                    ++verdict.messagesLost;
                    verdict.violations.push_back(where(sender, entry) + ": never reached " +
                                                 receiver.uid + " nor reported failed");
                }
            }
        }
    }
}

// Each rejoin is put down to the fault that reached its member before the member noticed the
// loss and lasted longest (a line cut reaches only its own member).
void collectRejoins(const ChaosRoom::Record& record, ChaosChecker::Verdict& verdict) {
    for (size_t m = 0; m < record.timelines.size(); ++m) {
        // While no loss has been seen, -1 lies before any fault that starts at 0 or later, so none
        // is taken as the cause.
        int64_t lossMs = -1;
        for (const auto& entry : record.timelines[m].entries) {
            if (entry.isCallback("onChannelConnectionState") && entry.field("state") == "1")
                lossMs = entry.ms;
            if (!entry.isCallback("onRejoinChannelSuccess"))
                continue;
            ++verdict.reconnections;
            // Candidates began no later than the loss and concern the whole room (member below 0)
            // or this member. The one ending last wins, and of two ending together the earlier in
            // the record.
            const ChaosRoom::PlayedFault* cause = nullptr;
            for (const auto& fault : record.faults)
                if (fault.startMs <= lossMs &&
                    (fault.member < 0 || fault.member == static_cast<int>(m)) &&
                    (!cause || fault.endMs > cause->endMs))
                    cause = &fault;
            // A rejoin without a matching fault stays in the count of reconnections but adds no
            // times.
            if (!cause)
                continue;
            // Two measures of one rejoin: for a fault from 10000 to 15000 and a rejoin at 18000
            // they are 8000 and 3000. The second turns negative when the member was back before
            // the fault ended.
            verdict.rejoinMs.push_back(static_cast<double>(entry.ms - cause->startMs));
            verdict.rejoinAfterEndMs.push_back(
                static_cast<double>(entry.ms - std::max(cause->startMs, cause->endMs)));
        }
    }
}

} // namespace

// Compares in both directions for each pair of holder and publisher: what is published must be
// held, and what is held must be published.
std::vector<std::string> ChaosChecker::streamMismatches(
    const std::vector<MemberTimeline>& timelines, const std::map<std::string, std::string>& rooms,
    int64_t ms) {
    std::vector<std::string> mismatches;
    for (const auto& holder : timelines) {
        const std::string room = roomOf(rooms, holder.uid);
        // "uid kind" to the connections held of that kind.
        std::map<std::string, std::vector<std::string>> held;
        for (const auto& stream : holder.streamsAt(ms)) {
            const size_t slash = stream.first.find('/');
            // A stream "u2/u2:screen:screen" of kind "screen" goes under "u2 screen", so several
            // connections of one kind end up in one list.
            held[stream.first.substr(0, slash) + " " + stream.second].push_back(
                stream.first.substr(slash + 1));
        }
        for (const auto& publisher : timelines) {
            // Of the others' streams a member holds only those of its own room.
            const bool roommate = !room.empty() && roomOf(rooms, publisher.uid) == room;
            // Stays empty for a publisher in another room, so that any stream held of it is
            // reported by the second loop below.
            std::set<std::string> sources;
            if (roommate)
                sources = publisher.sourcesAt(ms);
            // Of its own streams a member is told only of the library files the server plays.
            if (&publisher == &holder)
                sources = sources.count("library file") ? std::set<std::string>{"library file"}
                                                        : std::set<std::string>{};
            for (const std::string& kind : sources) {
                const auto found = held.find(publisher.uid + " " + kind);
                const size_t count = found == held.end() ? 0 : found->second.size();
                if (count == 0)
                    mismatches.push_back(holder.uid + " held no stream of " + publisher.uid +
                                         " (" + kind + ")");
                // Camera and microphone may travel as two streams; a screen or a movie is one.
                else if (count > 1 && kind != "camera/microphone")
                    mismatches.push_back(holder.uid + " held " + std::to_string(count) + " " +
                                         kind + " streams of " + publisher.uid);
            }
            for (const auto& kind : held) {
                // Split at the first space only, because a kind may hold spaces itself, as
                // "library file" does.
                const std::string owner = kind.first.substr(0, kind.first.find(' '));
                const std::string what = kind.first.substr(owner.size() + 1);
                if (owner == publisher.uid && sources.count(what) == 0)
                    mismatches.push_back(holder.uid + " held " + what + " stream " +
                                         kind.second.front() + " of " + owner + ", " +
                                         (roommate ? "which " + owner + " does not publish"
                                                   : "who is in another room"));
            }
        }
    }
    return mismatches;
}

// Compares, for each roommate whose properties the server's log holds, the value the member had
// last heard with the server's.
std::vector<std::string> ChaosChecker::propertyMismatches(
    const std::vector<MemberTimeline>& timelines, const std::string& serverLog, int64_t ms) {
    std::vector<std::string> mismatches;
    const std::map<std::string, std::string> onServer = ChaosRoom::propertiesOnServer(serverLog);
    const std::map<std::string, std::string> rooms = ChaosRoom::roomsOnServer(serverLog);
    for (const auto& holder : timelines) {
        const std::map<std::string, std::string> held = holder.propertiesAt(ms);
        const std::string room = roomOf(rooms, holder.uid);
        for (const auto& member : onServer) {
            // A member's own properties are not compared, nor those of users in other rooms. A
            // holder without a room is skipped altogether.
            if (member.first == holder.uid || room.empty() || roomOf(rooms, member.first) != room)
                continue;
            const auto found = held.find(member.first);
            // Both sides go through sameJson, so a difference in how the JSON is written is no
            // mismatch. A holder that heard nothing shows as "(none)".
            const std::string view = found == held.end() ? "(none)" : sameJson(found->second);
            if (view != sameJson(member.second))
                mismatches.push_back(holder.uid + " held the properties " + view + " of " +
                                     member.first + ", the server " + member.second);
        }
    }
    return mismatches;
}

// Compares the pushes each CDN pusher knows of with those the server has for its room; other
// members are passed over.
std::vector<std::string> ChaosChecker::pushMismatches(const std::vector<MemberTimeline>& timelines,
                                                      const std::string& serverLog, int64_t ms) {
    std::vector<std::string> mismatches;
    const std::map<std::string, std::set<std::string>> onServer =
        ChaosRoom::pushesOnServer(serverLog);
    const std::map<std::string, std::string> rooms = ChaosRoom::roomsOnServer(serverLog);
    const auto listed = [](const std::set<std::string>& pushes) {
        std::string text;
        for (const std::string& url : pushes)
            text += " " + url;
        return pushes.empty() ? std::string(" (none)") : text;
    };
    for (const auto& holder : timelines) {
        if (!holder.cdnPusher())
            continue;
        // A room without an entry stands for no pushes, so a holder that still knows of one is
        // reported.
        const auto found = onServer.find(roomOf(rooms, holder.uid));
        const std::set<std::string> server =
            found == onServer.end() ? std::set<std::string>() : found->second;
        // The server's log masks the addresses as the library's does.
        std::set<std::string> held;
        // The comparison is between masked addresses in a set, so two pushes that look the same
        // once masked count as one.
        for (const std::string& url : holder.pushesAt(ms))
            held.insert(maskPushUrl(url));
        if (held != server)
            mismatches.push_back(holder.uid + " held the pushes" + listed(held) +
                                 ", its room on the server" + listed(server));
    }
    return mismatches;
}

// Collects the callbacks that should not reach a member between a rejoin away from home and the
// end of its move back. Entries that belong to the rejoin's lists, and the member's own messages,
// are allowed.
std::vector<std::string> ChaosChecker::noticesDuringMoveBack(const MemberTimeline& timeline) {
    std::vector<std::string> notices;
    const std::string home = timeline.homeRoom();
    bool movingBack = false;
    for (const auto& entry : timeline.entries) {
        if (entry.isCallback("onRejoinChannelSuccess")) {
            // Set anew by each rejoin: one that finds the member at home, or a member without a
            // home room, opens no stretch.
            movingBack = !home.empty() && timeline.roomAt(entry.ms) != home;
            continue;
        }
        // Tested before the notices, so the entry that ends the stretch is not judged itself.
        // Besides the end of the lists and the answer to a move, a new join, a leave or a lost
        // connection ends it.
        if (entry.isCallback("onMsgListEnd") || entry.isCallback("onJoinOtherChannelResult") ||
            entry.isCallback("onJoinChannelSuccess") || entry.isCallback("onLeaveChannel") ||
            entry.isCallback("onConnectionLost") ||
            (entry.isCallback("onChannelConnectionState") && entry.field("state") != "3") ||
            (entry.kind == "note" && entry.name == "leaving"))
            movingBack = false;
        if (!movingBack || entry.kind != "callback")
            continue;
        const bool fromOther = entry.field("fromId") != timeline.uid;
        const bool listed = entry.field("fromJoinList") == "1";
        // A user coming online counts unless it comes from the join list, a published message only
        // if it is also someone else's, and the other three kinds whenever they come from someone
        // else.
        if ((entry.isCallback("onUserOnline") && !listed) ||
            (entry.isCallback("onPubMsg") && !listed && fromOther) ||
            ((entry.isCallback("onChatMessage") || entry.isCallback("onDelMsg") ||
              entry.isCallback("onSetProperty")) &&
             fromOther))
            notices.push_back(where(timeline, entry) +
                              ": an own room's notice during the move back");
    }
    return notices;
}

// Runs all the checks on one record. Problems of the run itself are put in first, and the checks
// go on after them, so one verdict shows everything found.
ChaosChecker::Verdict ChaosChecker::check(const ChaosRoom::Record& record) {
    Verdict verdict;
    if (!record.problem.empty())
        verdict.violations.push_back("bed: " + record.problem);
    if (record.settledMs < 0)
        verdict.violations.push_back("the room did not settle (everyone joined, everyone "
                                     "online) after the script");
    std::set<std::string> uids;
    for (const auto& timeline : record.timelines)
        uids.insert(timeline.uid);
    const std::map<std::string, std::string> rooms = ChaosRoom::roomsOnServer(record.serverLog);
    // The room as it stood just before the first member left.
    int64_t roomEndMs = std::numeric_limits<int64_t>::max();
    // One millisecond before the earliest leave: with members leaving at 60000 and 58000 the room
    // is judged at 57999. All later checks need this value, so it is worked out before them.
    for (const auto& timeline : record.timelines)
        roomEndMs = std::min(roomEndMs, leavingTime(timeline) - 1);
    for (size_t i = 0; i < record.timelines.size(); ++i) {
        const MemberTimeline& timeline = record.timelines[i];
        // There may be fewer exit codes than timelines, hence the test of the index.
        if (i < record.exitCodes.size() && record.exitCodes[i] != 0)
            verdict.violations.push_back(timeline.uid + " exited with " +
                                         std::to_string(record.exitCodes[i]));
        // The others of its room on the server.
        const std::string room = roomOf(rooms, timeline.uid);
        // Built from the server's rooms and not from the callbacks, so that checkPresence measures
        // the member against an independent source. It stays empty for a member without a room.
        std::set<std::string> others;
        for (const std::string& uid : uids)
            if (uid != timeline.uid && !room.empty() && roomOf(rooms, uid) == room)
                others.insert(uid);
        checkJoinedAndLost(timeline, roomEndMs, verdict.violations);
        checkPresence(timeline, others, roomEndMs, verdict.violations);
        checkRejoinRoster(timeline, roomEndMs, verdict.violations);
        for (const std::string& notice : noticesDuringMoveBack(timeline))
            verdict.violations.push_back(notice);
        checkThreads(timeline, verdict.violations);
        // A member the server does not know is reported once here. Otherwise the room its
        // callbacks led to must be the server's, provided that it has a home room at all.
        if (room.empty())
            verdict.violations.push_back(timeline.uid + " is not in a room of the server's "
                                                        "last start before the first leave");
        else if (!timeline.homeRoom().empty() && timeline.roomAt(roomEndMs) != room)
            verdict.violations.push_back(timeline.uid + " was in " + timeline.roomAt(roomEndMs) +
                                         " by its callbacks when the first member left, in " +
                                         room + " on the server");
    }
    checkStreams(record.timelines, rooms, roomEndMs, verdict);
    // Properties are compared only if at least one setProperty call succeeded; the flag tells a
    // run without any from one that was checked.
    for (const auto& timeline : record.timelines)
        for (const auto& entry : timeline.entries)
            if (entry.isCall("setProperty") && entry.field("result") == "0")
                verdict.propertiesChecked = true;
    if (verdict.propertiesChecked)
        for (const std::string& mismatch :
             propertyMismatches(record.timelines, record.serverLog, roomEndMs))
            verdict.violations.push_back(mismatch + " when the first member left");
    // Only recorded for the verdict. pushMismatches runs in any case, as it leaves out members
    // that are not CDN pushers by itself.
    for (const auto& timeline : record.timelines)
        verdict.pushesChecked = verdict.pushesChecked || timeline.cdnPusher();
    for (const std::string& mismatch :
         pushMismatches(record.timelines, record.serverLog, roomEndMs))
        verdict.violations.push_back(mismatch + " when the first member left");
    checkMessages(record, verdict);
    // Adds reconnection counts and times to the verdict, never a violation.
    collectRejoins(record, verdict);
    return verdict;
}

} // namespace orvo
