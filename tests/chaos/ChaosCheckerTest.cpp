/*
 * Feeds hand-made member timelines and server logs to the checker and compares the texts it
 * returns, in number and order, with expected pieces. Small builders make the entries; member()
 * wraps them in a clean join and release, and twoMembers() adds exit codes and the log. The first
 * table and the move table go through check(), so each row meets the whole set of rules at once.
 * The property, push and move-back tables call one view function with bare timelines, which
 * therefore need no leave or release. Timeline milliseconds and log times run in parallel: a join
 * at 100 ms stands as 10:00:00.100 in the log. The last test goes through a real file instead.
 */
#include "tests/chaos/ChaosChecker.h"

#include "room/channel/messages/PushUrlMask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvo {
namespace {

using Entry = MemberTimeline::Entry;

// The default thread is the engine thread, where the checker expects most callbacks, so a row that
// leaves it out cannot break the thread rule. The row about "http_post" passes another name to
// break that rule on purpose.
Entry callback(int64_t ms, const char* name, std::map<std::string, std::string> fields = {},
               const char* thread = "OrvoEngineImplT") {
    return Entry{ms, thread, "callback", name, std::move(fields)};
}

// Fields have no default here because a call means little without its answer: the calls below
// carry "result" as text, where "0" is an accepted call. A refused one, such as the screen share
// answering "-1" at 1050 ms, must not count as something published.
Entry call(int64_t ms, const char* name, std::map<std::string, std::string> fields) {
    return Entry{ms, "orvo_chaos_memb", "call", name, std::move(fields)};
}

// Notes are the member's own marks rather than engine calls or callbacks, such as "leaving",
// "released" and the count of threads left. member() uses them to close a timeline.
Entry note(int64_t ms, const char* name, std::map<std::string, std::string> fields = {}) {
    return Entry{ms, "orvo_chaos_memb", "note", name, std::move(fields)};
}

// A member that joined at 100 ms, saw the other at 101 ms, left at 5000 ms and released
// cleanly, with `extra` in between.
MemberTimeline member(const std::string& uid, const std::string& other, std::vector<Entry> extra) {
    // The entries keep the order in which they are put in; nothing here sorts them by time. Two
    // entries of the same millisecond are told apart by their place alone, which the row with a
    // user and its stream coming and going at 1500 ms relies on.
    MemberTimeline timeline;
    timeline.uid = uid;
    timeline.entries = {callback(100, "onJoinChannelSuccess", {{"uid", uid}}),
                        callback(101, "onUserOnline", {{"uid", other}})};
    // `extra` goes in after the join and the first onUserOnline, so a row starts from a member
    // that already holds the other. A row where the other must be absent first has to add
    // onUserOffline, and a second onUserOnline without a rejoin or a new join counts as a
    // violation.
    timeline.entries.insert(timeline.entries.end(), extra.begin(), extra.end());
    // Both members leave at the same 5000 ms, later than the entries the rows add, so the views at
    // the first leave reflect whole rows. The accepted leaveChannel, the release and the thread
    // count of 0 satisfy the ending rules, which keeps those out of the expected violations.
    for (Entry ending : {note(5000, "leaving"), call(5001, "leaveChannel", {{"result", "0"}}),
                         note(6000, "released"), note(6001, "threadsLeft", {{"count", "0"}})})
        timeline.entries.push_back(ending);
    return timeline;
}

// The run of m0 and m1 (as member() makes them) with the server's log: both exited with 0 and
// the room settled.
ChaosRoom::Record twoMembers(const std::vector<Entry>& m0, const std::vector<Entry>& m1,
                             const std::string& serverLog) {
    // Timelines and exit codes are filled in the same member order, m0 then m1. The record has no
    // faults of its own; a row that wants one adds it afterwards.
    ChaosRoom::Record record;
    record.timelines = {member("m0", "m1", m0), member("m1", "m0", m1)};
    record.exitCodes = {0, 0};
    // Settled from 0 ms on, so a chat sent at 1000 ms falls in the time when receipts are owed.
    // With a settling time after the send, the row "a chat never received" would have nothing to
    // report.
    record.settledMs = 0;
    record.serverLog = serverLog;
    return record;
}

// As many texts as pieces, each text holding the piece of its place.
void expectPieces(const std::vector<std::string>& texts, const std::vector<std::string>& pieces) {
    // The sizes are compared first because the loop reads texts[i] for each piece and would run
    // past the end of a shorter list. A mismatch leaves only this helper, so the caller goes on
    // with its other checks and rows; the first text is printed to show what was unexpected.
    ASSERT_EQ(texts.size(), pieces.size()) << (texts.empty() ? "" : texts[0]);
    // Only a piece has to match, so rows need not repeat the full wording. The position does
    // count: texts[0] must hold pieces[0], and two right violations in swapped order fail.
    for (size_t i = 0; i < pieces.size(); ++i)
        EXPECT_NE(texts[i].find(pieces[i]), std::string::npos) << texts[i];
}

// The text "m0-1" ties a send to its receipts and to onChatMessageFailed, so it must be the same
// in all three. The receipt also names m0 as the sender.
const Entry kChatSent = call(1000, "sendChatMsg", {{"result", "0"}, {"msg", "m0-1"}});
const Entry kChatReceived = callback(1020, "onChatMessage", {{"fromId", "m0"}, {"msg", "m0-1"}});
// An accepted publish makes m0's camera and microphone something the other member must hold at the
// end. Its counterpart kStreamSeen has no mediaType, and the checker's texts call such a stream
// "camera/microphone".
const Entry kPublished = call(1000, "publish", {{"result", "0"}});
const Entry kStreamSeen =
    callback(1500, "onUserPublished", {{"uid", "m0"}, {"connectionId", "c1"}});
// The times of these constants are spaced so that they can be listed one after another in a row:
// shared at 1100, seen at 1600, stopped at 3000, gone at 3100. A new constant should fit into that
// order, as nothing sorts the entries.
const Entry kScreenShared = call(1100, "startScreenCaptureByDisplayId", {{"result", "0"}});
const Entry kScreenStopped = call(3000, "stopScreenCapture", {{"result", "0"}});
const Entry kMoviePlayed = call(1100, "startPlayMovie", {{"result", "0"}});
const Entry kMovieStopped = call(3000, "stopPlayMovie", {{"result", "0"}});

// m0's stream of the media type seen or withdrawn by another member at ms.
Entry streamOfM0(int64_t ms, const char* name, const char* mediaType, const char* connectionId) {
    // The uid is fixed to m0 whoever hears the callback. That lets the same entry stand in m0's
    // own timeline too, as the library file rows need.
    return callback(ms, name,
                    {{"uid", "m0"}, {"mediaType", mediaType}, {"connectionId", connectionId}});
}
// Media type "6" is reported as a screen stream, "5" as a file and "4" as a library file. Seen and
// gone entries share a connectionId, because a withdrawal with another id would leave the first
// stream held.
const Entry kScreenSeen = streamOfM0(1600, "onUserPublished", "6", "m0:screen:screen");
const Entry kScreenGone = streamOfM0(3100, "onUserUnpublished", "6", "m0:screen:screen");
const Entry kMovieSeen = streamOfM0(1600, "onUserPublished", "5", "m0:file:7");
const Entry kMovieGone = streamOfM0(3100, "onUserUnpublished", "5", "m0:file:7");
// Unlike a screen or a movie, a library file is expected in its owner's view as well. kLibrarySeen
// and kLibraryGone therefore go into both timelines; leaving one out of m0's gives a violation
// against m0 itself.
const Entry kLibraryPlayed = call(1100, "playAVFileFromLibrary", {{"result", "0"}});
const Entry kLibraryStopped = call(3000, "unplayAVFileFromLibrary", {{"result", "0"}});
const Entry kLibrarySeen = streamOfM0(1600, "onUserPublished", "4", "m0:media:9");
const Entry kLibraryGone = streamOfM0(3100, "onUserUnpublished", "4", "m0:media:9");

// One run of two members and what check() must say of it. The rows fill the members by position,
// so a new member in the middle shifts the values of each row.
struct Case {
    const char* what;
    std::vector<Entry> m0;
    std::vector<Entry> m1;
    // Puts a fault at 900 ms, just ahead of the chat sent at 1000 ms.
    bool faultAt900;
    std::vector<std::string> violations;  // a piece of each expected violation, in order
    // True in the rows with an accepted chat, even where its receipt is not owed: the row with a
    // fault expects true together with no violation.
    bool messagesChecked;
    // True in the rows where either member's publish answered 0, whether or not the stream was
    // seen. The row whose stream comes and goes without a publish expects false.
    bool streamsChecked;
};

// Each row lists the whole set of violations, so an empty list also proves that no unrelated rule
// fired. Rows come in pairs where they can, one keeping a rule and one breaking it by a single
// entry. For example, a rejoin that reports m1 offline before onMsgListEnd passes, and the same
// rejoin without that callback gives "m1 vanished in the rejoin".
TEST(ChaosCheckerTest, JudgesTimelinesAsTheInvariantsSay) {
    // In "a movie never seen", m0 publishes and plays a movie while m1 sees the camera and a
    // screen: the missing file comes first, then the screen m0 does not publish. After an eviction
    // the kind of join decides about a camera withdrawn at 850 ms: joinChannel at 1990 makes it
    // due again, so m1's stream seen at 2100 is right, while joinChannelEx with cdnLivePusher "1"
    // leaves it withdrawn and nothing is due.
    const std::vector<Case> cases = {
        {"a quiet room", {}, {}, false, {}, false, false},
        {"a chat received once", {kChatSent}, {kChatReceived}, false, {}, true, false},
        {"a chat received twice", {kChatSent}, {kChatReceived, kChatReceived}, false,
         {"m1 got m0-1 2 times"}, true, false},
        {"a chat never received", {kChatSent}, {}, false, {"never reached m1"}, true, false},
        {"a chat lost under a fault is not owed", {kChatSent}, {}, true, {}, true, false},
        {"a chat reported failed to its sender",
         {kChatSent, callback(1100, "onChatMessageFailed", {{"msg", "m0-1"}})}, {}, false, {},
         true, false},
        {"a chat sent while not joined is not owed",
         {callback(900, "onChannelConnectionState", {{"state", "4"}}), kChatSent,
          callback(2000, "onRejoinChannelSuccess"),
          callback(2001, "onUserOnline", {{"uid", "m1"}})},
         {}, false, {}, true, false},
        {"a stream seen once", {kPublished}, {kStreamSeen}, false, {}, false, true},
        {"a stream seen twice", {kPublished}, {kStreamSeen, kStreamSeen}, false,
         {"the stream was seen already"}, false, true},
        {"a rejoin lists the stream anew",
         {kPublished},
         {kStreamSeen, callback(1800, "onRejoinChannelSuccess"),
          callback(1900, "onUserOnline", {{"uid", "m0"}}),
          callback(2000, "onUserPublished", {{"uid", "m0"}, {"connectionId", "c1"}})},
         false, {}, false, true},
        {"a stream never seen", {kPublished}, {}, false, {"held no stream of m0"}, false, true},
        {"a user and its stream come and go within one millisecond",
         {},
         {callback(1400, "onUserOffline", {{"uid", "m0"}}),
          callback(1500, "onUserOnline", {{"uid", "m0"}}), kStreamSeen,
          callback(1500, "onUserUnpublished", {{"uid", "m0"}, {"connectionId", "c1"}}),
          callback(1500, "onUserOffline", {{"uid", "m0"}}),
          callback(1600, "onUserOnline", {{"uid", "m0"}})},
         false, {}, false, true},
        {"a stream seen before its user",
         {kPublished},
         {callback(1500, "onUserOffline", {{"uid", "m0"}}), kStreamSeen,
          callback(1600, "onUserOnline", {{"uid", "m0"}})},
         false, {"published before the user was online"}, false, true},
        {"a callback off the engine thread", {callback(1000, "onError", {}, "http_post")}, {},
         false, {"called on thread http_post"}, false, false},
        {"a user online twice in one join", {callback(1000, "onUserOnline", {{"uid", "m1"}})}, {},
         false, {"the user was online already"}, false, false},
        {"a rejoin lists the user anew",
         {callback(900, "onChannelConnectionState", {{"state", "4"}}),
          callback(1000, "onRejoinChannelSuccess"),
          callback(1001, "onUserOnline", {{"uid", "m1"}})},
         {}, false, {}, false, false},
        {"a rejoin reports offline a user it no longer lists",
         {callback(900, "onChannelConnectionState", {{"state", "4"}}),
          callback(1000, "onRejoinChannelSuccess"),
          callback(1001, "onUserOffline", {{"uid", "m1"}}), callback(1002, "onMsgListEnd"),
          callback(1500, "onUserOnline", {{"uid", "m1"}})},
         {}, false, {}, false, false},
        {"a user vanishes in a rejoin",
         {callback(900, "onChannelConnectionState", {{"state", "4"}}),
          callback(1000, "onRejoinChannelSuccess"), callback(1002, "onMsgListEnd"),
          callback(1500, "onUserOnline", {{"uid", "m1"}})},
         {}, false, {"m1 vanished in the rejoin"}, false, false},
        {"a rejoin reports unpublished a stream it no longer lists",
         {kPublished},
         {kStreamSeen, callback(1600, "onChannelConnectionState", {{"state", "4"}}),
          callback(1800, "onRejoinChannelSuccess"),
          callback(1900, "onUserOnline", {{"uid", "m0"}}),
          callback(1901, "onUserUnpublished", {{"uid", "m0"}, {"connectionId", "c1"}}),
          callback(1902, "onMsgListEnd"),
          callback(2000, "onUserPublished", {{"uid", "m0"}, {"connectionId", "c1"}})},
         false, {}, false, true},
        {"a stream vanishes in a rejoin",
         {kPublished},
         {kStreamSeen, callback(1600, "onChannelConnectionState", {{"state", "4"}}),
          callback(1800, "onRejoinChannelSuccess"),
          callback(1900, "onUserOnline", {{"uid", "m0"}}), callback(1902, "onMsgListEnd"),
          callback(2000, "onUserPublished", {{"uid", "m0"}, {"connectionId", "c1"}})},
         false, {"stream m0/c1 vanished in the rejoin"}, false, true},
        {"a shared screen and a movie held once", {kPublished, kScreenShared, kMoviePlayed},
         {kStreamSeen, kScreenSeen, kMovieSeen}, false, {}, false, true},
        {"a shared screen never seen", {kPublished, kScreenShared}, {kStreamSeen}, false,
         {"m1 held no stream of m0 (screen) when the first member left"}, false, true},
        {"a movie never seen", {kPublished, kMoviePlayed}, {kStreamSeen, kScreenSeen}, false,
         {"m1 held no stream of m0 (file)", "m1 held screen stream m0:screen:screen of m0, "
                                            "which m0 does not publish"},
         false, true},
        {"a withdrawn screen and movie reported unpublished",
         {kPublished, kScreenShared, kMoviePlayed, kScreenStopped, kMovieStopped},
         {kStreamSeen, kScreenSeen, kMovieSeen, kScreenGone, kMovieGone}, false, {}, false,
         true},
        {"a withdrawn screen still held", {kPublished, kScreenShared, kScreenStopped},
         {kStreamSeen, kScreenSeen}, false, {"m1 held screen stream m0:screen:screen of m0"},
         false, true},
        {"a screen held as two streams", {kPublished, kScreenShared},
         {kStreamSeen, kScreenSeen, streamOfM0(1700, "onUserPublished", "6", "m0:screen:2")},
         false, {"m1 held 2 screen streams of m0"}, false, true},
        {"a movie the rejoin reports gone while it still plays",
         {kPublished, kMoviePlayed},
         {kStreamSeen, kMovieSeen, callback(1700, "onChannelConnectionState", {{"state", "4"}}),
          callback(1800, "onRejoinChannelSuccess"),
          callback(1900, "onUserOnline", {{"uid", "m0"}}),
          callback(1901, "onUserPublished", {{"uid", "m0"}, {"connectionId", "c1"}}),
          streamOfM0(1902, "onUserUnpublished", "5", "m0:file:7"),
          callback(1903, "onMsgListEnd")},
         false, {"m1 held no stream of m0 (file)"}, false, true},
        {"a screen shared after a refusal out of the room",
         {kPublished, call(1050, "startScreenCaptureByDisplayId", {{"result", "-1"}}),
          kScreenShared},
         {kStreamSeen, kScreenSeen}, false, {}, false, true},
        {"a library file held by its owner and the other",
         {kPublished, kLibraryPlayed, kLibrarySeen}, {kStreamSeen, kLibrarySeen}, false, {}, false,
         true},
        {"a library file its owner was not told of", {kPublished, kLibraryPlayed},
         {kStreamSeen, kLibrarySeen}, false, {"m0 held no stream of m0 (library file)"}, false,
         true},
        {"a stopped library file reported gone to both",
         {kPublished, kLibraryPlayed, kLibrarySeen, kLibraryStopped, kLibraryGone},
         {kStreamSeen, kLibrarySeen, kLibraryGone}, false, {}, false, true},
        {"a stopped library file its owner still holds",
         {kPublished, kLibraryPlayed, kLibrarySeen, kLibraryStopped},
         {kStreamSeen, kLibrarySeen, kLibraryGone}, false,
         {"m0 held library file stream m0:media:9 of m0"}, false, true},
        {"the own library file heard again after the rejoin's lists",
         {kPublished, kLibraryPlayed, kLibrarySeen,
          callback(1700, "onChannelConnectionState", {{"state", "4"}}),
          callback(1800, "onRejoinChannelSuccess"),
          callback(1801, "onUserOnline", {{"uid", "m1"}}), callback(1802, "onMsgListEnd"),
          streamOfM0(1900, "onUserPublished", "4", "m0:media:9")},
         {kStreamSeen, kLibrarySeen}, false, {}, false, true},
        {"the own library file not heard again after the rejoin",
         {kPublished, kLibraryPlayed, kLibrarySeen,
          callback(1700, "onChannelConnectionState", {{"state", "4"}}),
          callback(1800, "onRejoinChannelSuccess"),
          callback(1801, "onUserOnline", {{"uid", "m1"}}), callback(1802, "onMsgListEnd")},
         {kStreamSeen, kLibrarySeen}, false, {"m0 held no stream of m0 (library file)"}, false,
         true},
        {"a withdrawn camera still held",
         {kPublished, call(2000, "unPublish", {{"result", "0"}})}, {kStreamSeen}, false,
         {"m1 held camera/microphone stream c1 of m0, which m0 does not publish"}, false, true},
        {"a camera withdrawn and published again",
         {kPublished, call(2000, "unPublish", {{"result", "0"}}),
          call(2500, "publish", {{"result", "0"}})},
         {kStreamSeen, callback(2100, "onUserUnpublished", {{"uid", "m0"}, {"connectionId", "c1"}}),
          callback(2600, "onUserPublished", {{"uid", "m0"}, {"connectionId", "c1"}})},
         false, {}, false, true},
        {"an evicted member is owed nothing until it joins again",
         {callback(900, "onUserOffline", {{"uid", "m1"}}), kChatSent,
          callback(2001, "onUserOnline", {{"uid", "m1"}})},
         {callback(900, "onLocalUserEvicted"), callback(950, "onLeaveChannel"),
          callback(2000, "onJoinChannelSuccess"), callback(2001, "onUserOnline", {{"uid", "m0"}})},
         false, {}, true, false},
        {"an eviction drops the evicted member's camera",
         {callback(850, "onUserPublished", {{"uid", "m1"}, {"connectionId", "c2"}}),
          callback(900, "onUserOffline", {{"uid", "m1"}}),
          callback(2001, "onUserOnline", {{"uid", "m1"}})},
         {call(800, "publish", {{"result", "0"}}), callback(900, "onLocalUserEvicted"),
          callback(950, "onLeaveChannel"), callback(2000, "onJoinChannelSuccess"),
          callback(2001, "onUserOnline", {{"uid", "m0"}})},
         false, {}, false, true},
        {"the join after an eviction publishes a withdrawn camera again",
         {callback(900, "onUserOffline", {{"uid", "m1"}}),
          callback(2001, "onUserOnline", {{"uid", "m1"}}),
          callback(2100, "onUserPublished", {{"uid", "m1"}, {"connectionId", "c2"}})},
         {call(800, "publish", {{"result", "0"}}), call(850, "unPublish", {{"result", "0"}}),
          callback(900, "onLocalUserEvicted"), callback(950, "onLeaveChannel"),
          call(1990, "joinChannel", {{"result", "0"}, {"channelId", "r"}}),
          callback(2000, "onJoinChannelSuccess"), callback(2001, "onUserOnline", {{"uid", "m0"}})},
         false, {}, false, true},
        {"a pusher's join after an eviction leaves a withdrawn camera withdrawn",
         {callback(900, "onUserOffline", {{"uid", "m1"}}),
          callback(2001, "onUserOnline", {{"uid", "m1"}})},
         {call(700, "joinChannelEx",
               {{"result", "0"}, {"channelId", "r"}, {"cdnLivePusher", "1"}}),
          call(800, "publish", {{"result", "0"}}), call(850, "unPublish", {{"result", "0"}}),
          callback(900, "onLocalUserEvicted"), callback(950, "onLeaveChannel"),
          call(1990, "joinChannelEx",
               {{"result", "0"}, {"channelId", "r"}, {"cdnLivePusher", "1"}}),
          callback(2000, "onJoinChannelSuccess"), callback(2001, "onUserOnline", {{"uid", "m0"}})},
         false, {}, false, true},
        {"the join after an eviction lists the streams anew",
         {kPublished},
         {kStreamSeen, callback(1600, "onLocalUserEvicted"), callback(1650, "onLeaveChannel"),
          callback(2000, "onJoinChannelSuccess"), callback(2001, "onUserOnline", {{"uid", "m0"}}),
          callback(2002, "onUserPublished", {{"uid", "m0"}, {"connectionId", "c1"}})},
         false, {}, false, true},
        {"out of the room at the end",
         {callback(900, "onChannelConnectionState", {{"state", "4"}})}, {}, false,
         {"m0 was not joined"}, false, false},
        {"connection lost inside the window",
         {callback(900, "onChannelConnectionState", {{"state", "4"}}),
          callback(1000, "onConnectionLost")},
         {}, false, {"inside the reconnection window"}, false, false},
    };
    for (const Case& row : cases) {
        // Names the row in each failure below it, since the failing lines are the same for the
        // whole table.
        SCOPED_TRACE(row.what);
        // The log is the same for all rows and has both members in r, so the rows differ only in
        // what the members tell. Without the joined lines the server's last start would not hold
        // every member before the first leave, which is a violation of its own.
        ChaosRoom::Record record =
            twoMembers(row.m0, row.m1,
                       "10:00:00.000  room server ready: API host 127.0.0.250:3000\n"
                       "10:00:00.100  m0 joined r (rtc, host); 0 users already there\n"
                       "10:00:00.101  m1 joined r (rtc, host); 1 user already there\n");
        // Both times of the fault are 900, so it has no length of its own, yet the row expects the
        // chat sent 100 ms later to count as sent under it. The other rows leave the list of
        // faults empty.
        if (row.faultAt900)
            record.faults.push_back({ChaosScript::Kind::ServerSilent, -1, 900, 900});
        const ChaosChecker::Verdict verdict = ChaosChecker::check(record);
        expectPieces(verdict.violations, row.violations);
        // An empty list of violations can also mean that there was nothing to judge. These flags
        // tell the two apart: the quiet room has no violations and both flags false, a chat
        // received once has none and messagesChecked true.
        EXPECT_EQ(verdict.messagesChecked, row.messagesChecked);
        EXPECT_EQ(verdict.streamsChecked, row.streamsChecked);
    }
}

// A member's view of the other's properties is judged against the server's last start: what
// the accepted "joinRoom" carried, replaced by each accepted "setProperty" of the member's own id.
TEST(ChaosCheckerTest, PropertiesAreJudgedAgainstTheServersLastStart) {
    // The properties come from the joinRoom request, while the "joined" line after it shows that
    // the server accepted the member. So m0 starts with {} and m1 with seat 2.
    const std::string start = "10:00:00.000  room server ready: API host 127.0.0.250:3000\n"
                              "10:00:00.099  from 127.0.0.1:1: joinRoom "
                              "[{\"properties\":{},\"userId\":\"m0\"}]\n"
                              "10:00:00.100  m0 joined r (rtc, host); 0 users already there\n"
                              "10:00:00.100  from 127.0.0.1:2: joinRoom "
                              "[{\"properties\":{\"seat\":2},\"userId\":\"m1\"}]\n"
                              "10:00:00.101  m1 joined r (rtc, host); 1 user already there\n";
    // Builds the request and the server's answer as two lines, because only the second tells
    // whether the change holds. `from` is the sender and `id` the member whose properties are
    // meant; set("m0", "m1", "1", true) is m0 trying to change m1's, refused. `round` is pasted in
    // as raw JSON, so "1" becomes the number 1.
    const auto set = [](const char* from, const char* id, const char* round, bool refused) {
        return std::string("10:00:01.000  from ") + from + " in r: setProperty [{\"id\":\"" + id +
               "\",\"properties\":{\"round\":" + round + "},\"toID\":\"__all\"}]\n" +
               "10:00:01.000  " + from + " in r: properties of \"" + id + "\"" +
               (refused ? " refused, another member's\n" : "; told 1 member\n");
    };
    // The properties given with onUserOnline start the member's view of that user. Listing the
    // user again after a rejoin starts the view anew.
    const auto online = [](int64_t ms, const char* uid, const char* properties) {
        return callback(ms, "onUserOnline", {{"uid", uid}, {"properties", properties}});
    };
    // A change replaces the held properties as a whole: after online "{}" and this with round 1,
    // the view is {"round":1}, the same as the server's.
    const auto heard = [](int64_t ms, const char* uid, const char* properties) {
        return callback(ms, "onSetProperty",
                        {{"id", uid}, {"fromId", uid}, {"properties", properties}});
    };
    // In the restart row the log is start, change, start: the second start puts m0 back to {}, and
    // m1 agrees because its rejoin lists m0 with {} at 1101 ms. In the last row m1 has no entries,
    // and the text says "(none)", which keeps a user not held apart from one held with empty
    // properties.
    const struct {
        const char* what;
        std::string log;
        std::vector<Entry> m0;
        std::vector<Entry> m1;
        std::vector<std::string> mismatches;  // a piece of each, in order
    } cases[] = {
        {"as joined", start, {online(101, "m1", "{\"seat\":2}")}, {online(101, "m0", "{}")}, {}},
        {"a change heard", start + set("m0", "m0", "1", false),
         {online(101, "m1", "{\"seat\":2}")},
         {online(101, "m0", "{}"), heard(1001, "m0", "{\"round\":1}")}, {}},
        {"a change not heard", start + set("m0", "m0", "1", false),
         {online(101, "m1", "{\"seat\":2}")}, {online(101, "m0", "{}")},
         {"m1 held the properties {} of m0, the server {\"round\":1}"}},
        {"a refused change of another's", start + set("m0", "m1", "1", true),
         {online(101, "m1", "{\"seat\":2}")}, {online(101, "m0", "{}")}, {}},
        {"a change before a restart is forgotten",
         start + set("m0", "m0", "1", false) + start,
         {online(101, "m1", "{\"seat\":2}")},
         {online(101, "m0", "{}"), heard(1001, "m0", "{\"round\":1}"),
          callback(1100, "onRejoinChannelSuccess"), online(1101, "m0", "{}")},
         {}},
        {"a user never held", start, {online(101, "m1", "{\"seat\":2}")}, {},
         {"m1 held the properties (none) of m0"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        MemberTimeline m0{"m0", row.m0};
        MemberTimeline m1{"m1", row.m1};
        // The views are taken at 2000 ms, after the last entry of any row at 1101 ms. The
        // timelines are bare, as this function asks for no leave or release.
        expectPieces(ChaosChecker::propertyMismatches({m0, m1}, row.log, 2000), row.mismatches);
    }
}

// With a move, each member is judged by the room the server's last start has it in: it holds
// the others of that room, their streams and their properties, its own callbacks name the same
// room, and messages are owed only between members of one room that were not moving.
TEST(ChaosCheckerTest, AMoveIsJudgedByTheRoomsOnTheServer) {
    // The moved line is what puts m1 in rx for the server. From then on each member is alone in
    // its room and must hold nobody online, which is why a correct row needs an onUserOffline on
    // both sides.
    const std::string log = "10:00:00.000  room server ready: API host 127.0.0.250:3000\n"
                            "10:00:00.100  m0 joined r (rtc, host); 0 users already there\n"
                            "10:00:00.101  m1 joined r (rtc, host); 1 user already there\n"
                            "10:00:02.000  m1 in r moved to rx; told 2 members\n";
    // Names the room the member asked for, so that its callbacks can be followed from r onwards.
    // member() places it after the join callback although its time is 1 ms earlier.
    const Entry joined = call(99, "joinChannel", {{"result", "0"}, {"channelId", "r"}});
    const Entry moveAsked = call(1990, "joinOtherChannel", {{"result", "0"}, {"channelId", "rx"}});
    // Result "0" takes the member to rx by its own callbacks. The row with "-1" leaves it in r
    // while the log has it in rx, and the disagreement itself is the violation.
    const Entry moved =
        callback(2000, "onJoinOtherChannelResult", {{"otherChannelId", "rx"}, {"result", "0"}});
    // Heard by the mover m1 about m0, the one it left. moverGone is the opposite side: m0 hears
    // that m1 is gone.
    const Entry leftBehind = callback(2001, "onUserOffline", {{"uid", "m0"}});
    const Entry moverGone = callback(2001, "onUserOffline", {{"uid", "m1"}});
    // Sent at 3000 ms, after the move at 2000 ms, when m1 is in the other room. m1 has no receipt
    // in that row and none is expected.
    const Entry chatAfterMove = call(3000, "sendChatMsg", {{"result", "0"}, {"msg", "m0-1"}});
    // A mover that still holds the old room breaks two rules at once: m0 is still online for it,
    // and so is m0's stream, reported as of someone "in another room". In the last row m1
    // publishes before and after the move and m0 sees neither stream; that passes, since the views
    // are judged at the first leave, when the two share no room.
    const struct {
        const char* what;
        std::vector<Entry> m0;
        std::vector<Entry> m1;
        std::vector<std::string> violations;  // a piece of each, in order
    } cases[] = {
        {"the mover and the one left behind hear each other go",
         {joined, moverGone}, {joined, moveAsked, moved, leftBehind}, {}},
        {"a chat across rooms is not owed",
         {joined, moverGone, chatAfterMove}, {joined, moveAsked, moved, leftBehind}, {}},
        {"the mover still holds the one it left behind",
         {joined, moverGone}, {joined, moveAsked, moved},
         {"m1 held online when the first member left: m0"}},
        {"the one left behind still holds the mover", {joined}, {joined, moveAsked, moved, leftBehind},
         {"m0 held online when the first member left: m1"}},
        {"the mover was told the move failed, the server moved it",
         {joined, moverGone},
         {joined, moveAsked,
          callback(2000, "onJoinOtherChannelResult", {{"otherChannelId", "rx"}, {"result", "-1"}}),
          leftBehind},
         {"m1 was in r by its callbacks when the first member left, in rx on the server"}},
        {"the mover still holds the room it left, with its stream",
         {joined, kPublished, moverGone}, {joined, kStreamSeen, moveAsked, moved},
         {"m1 held online when the first member left: m0",
          "m1 held camera/microphone stream c1 of m0, who is in another room"}},
        {"a camera published again after the move, in a room of its own",
         {joined, moverGone}, {joined, kPublished, moveAsked, moved, leftBehind,
                               call(2100, "publish", {{"result", "0"}})},
         {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // Runs the full check with the move's log, so the exit codes, the threads and the endings
        // that twoMembers() supplies are judged here too.
        expectPieces(ChaosChecker::check(twoMembers(row.m0, row.m1, log)).violations,
                     row.violations);
    }
}

// A CDN live pusher holds exactly the push addresses of its room on the server: those added and
// not removed in the server's last start, none once the room was left empty; a join, a rejoin
// and a move list them anew. Members that did not join as pushers are not judged.
TEST(ChaosCheckerTest, PushesAreJudgedAgainstTheServersRooms) {
    const std::string url = "rtmp://m0.cdn.invalid/live/m0";
    // Both members are in r from the start, so an address that m0 adds is owed to m1 as well, if
    // m1 joined as a pusher.
    const std::string start = "10:00:00.000  room server ready: API host 127.0.0.250:3000\n"
                              "10:00:00.100  m0 joined r (rtc, host); 0 users already there\n"
                              "10:00:00.101  m1 joined r (rtc, host); 1 user already there\n";
    // The server's log masks the address, as the library's does.
    const std::string added = "10:00:01.000  from m0 in r: addPublishStreamUrl [\"" +
                              maskPushUrl(url) + "\", {}]\n"
                              "10:00:01.000  m0 in r: added CDN push address; told 2 members\n";
    // The request carries the address and the answer only the outcome, so both lines are needed to
    // know which address went away.
    const std::string removed = "10:00:02.000  from m0 in r: removePublishStreamUrl [\"" +
                                maskPushUrl(url) + "\"]\n"
                                "10:00:02.000  m0 in r: removed CDN push address; told 2 members\n";
    // The same address is asked for again and refused. The row that uses it expects one held
    // address to be right, so a request must not count until the server's answer accepts it.
    const std::string refusedAgain =
        "10:00:02.500  from m0 in r: addPublishStreamUrl [\"" + maskPushUrl(url) + "\", {}]\n"
        "10:00:02.500  m0 in r: addPublishStreamUrl refused, known already\n";
    // Both members drop out, so r is empty before m1 comes back to "0 users already there". The
    // address added at one second is gone with the old room: the server side is empty, and m1's
    // view is too, because its rejoin at 4000 ms drops what it heard before.
    const std::string emptied = "10:00:03.000  m0 in r dropped (silence)\n"
                                "10:00:03.000  m1 in r dropped (silence)\n"
                                "10:00:04.000  m1 joined r (rtc, host); 0 users already there\n"
                                "10:00:04.100  m0 joined r (rtc, host); 1 user already there\n";
    // The "1" in cdnLivePusher is what makes the member subject to this check. The last row
    // replaces this entry with a plain joinChannel, and missing the address is then no mismatch.
    const Entry asPusher =
        call(99, "joinChannelEx", {{"result", "0"}, {"channelId", "r"}, {"cdnLivePusher", "1"}});
    // The callback carries the full address while the log holds the masked one, so the two sides
    // agree only once both are in masked form. The expected texts show the masked form as well.
    const Entry heard = callback(1001, "onAddPublishStreamUrl", {{"url", url}});
    const Entry heardGone = callback(2001, "onRemovePublishStreamUrl", {{"url", url}});
    const Entry rejoined = callback(4000, "onRejoinChannelSuccess");
    // A row without `heard` shows a missing address and one without `heardGone` an address held
    // too long. Each text gives m1's side first and the server's second, with "(none)" for an
    // empty side.
    const struct {
        const char* what;
        std::string log;
        std::vector<Entry> m1;
        std::vector<std::string> mismatches;  // a piece of each, in order
    } cases[] = {
        {"an addition heard", start + added, {asPusher, heard}, {}},
        {"an addition not heard", start + added, {asPusher},
         {"m1 held the pushes (none), its room on the server " + maskPushUrl(url)}},
        {"a removal heard", start + added + removed, {asPusher, heard, heardGone}, {}},
        {"a removal not heard", start + added + removed, {asPusher, heard},
         {"m1 held the pushes " + maskPushUrl(url) + ", its room on the server (none)"}},
        {"a refused addition changes nothing", start + added + refusedAgain, {asPusher, heard},
         {}},
        {"a room left empty forgets its pushes", start + added + emptied,
         {asPusher, heard, rejoined}, {}},
        {"a rejoin lists the pushes anew", start + added,
         {asPusher, rejoined, callback(4001, "onAddPublishStreamUrl", {{"url", url}})}, {}},
        {"a member that is no pusher is not judged", start + added,
         {call(99, "joinChannel", {{"result", "0"}, {"channelId", "r"}})}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        MemberTimeline m1{"m1", row.m1};
        // Only m1 is passed, so m0, who adds the address in the log, is not judged itself. The
        // time of 5000 ms lies after the latest log line at 4.1 seconds and the latest callback at
        // 4001 ms.
        expectPieces(ChaosChecker::pushMismatches({m1}, row.log, 5000), row.mismatches);
    }
}

// Between a rejoin in another room and the end of its move back the member hears only the other
// room's lists (or, once the move back is refused, the own room's): a live notice of the own room
// in between is a violation; after the lists, or for a member rejoining at home, it is news.
TEST(ChaosCheckerTest, TheOwnRoomIsQuietDuringAMoveBack) {
    // Makes r the own room. Without a known own room a later rejoin could not be told to be in
    // another one.
    const Entry joined = call(99, "joinChannel", {{"result", "0"}, {"channelId", "r"}});
    // Puts the member in rx before the connection goes, so the rejoin at 2500 ms has a move back
    // ahead of it. The row that leaves this entry out expects the same live notice to be allowed.
    const Entry moved =
        callback(1000, "onJoinOtherChannelResult", {{"otherChannelId", "rx"}, {"result", "0"}});
    const Entry lost = callback(2000, "onChannelConnectionState", {{"state", "4"}});
    // Opens the quiet time. It ends with onMsgListEnd, a refused move back or another loss of the
    // connection, whichever the row lists first.
    const Entry rejoined = callback(2500, "onRejoinChannelSuccess");
    // fromJoinList "1" marks an entry of a list, which is allowed in the quiet time. cameOnline
    // differs from it by "0" and counts as live news.
    const Entry listed = callback(2600, "onUserOnline", {{"uid", "m2"}, {"fromJoinList", "1"}});
    const Entry listEnd = callback(2700, "onMsgListEnd");
    // The non-zero result means the move back failed. The lists and news after it are the own
    // room's by right, so the row expects no notice.
    const Entry refused =
        callback(2600, "onJoinOtherChannelResult", {{"otherChannelId", "rx"}, {"result", "9"}});
    const Entry cameOnline =
        callback(2550, "onUserOnline", {{"uid", "m3"}, {"fromJoinList", "0"}});
    // Chat has no fromJoinList field, as it does not come from a list; in the quiet time it counts
    // as a notice in any case.
    const Entry chat = callback(2550, "onChatMessage", {{"fromId", "m3"}, {"msg", "m3-1"}});
    const Entry message =
        callback(2550, "onPubMsg", {{"id", "7"}, {"fromId", "m3"}, {"fromJoinList", "0"}});
    const Entry listedMessage =
        callback(2650, "onPubMsg", {{"id", "6"}, {"fromId", "m2"}, {"fromJoinList", "1"}});
    // Properties of m3, not of the member m1 itself; the rule is about the properties of others.
    const Entry property =
        callback(2550, "onSetProperty", {{"id", "m3"}, {"fromId", "m3"}, {"properties", "{}"}});
    // Takes the entry by value and so shifts a copy, leaving the shared constant at its time for
    // the other rows. 3000 ms is after the end of the lists at 2700.
    const auto later = [](Entry entry) {
        entry.ms = 3000;
        return entry;
    };
    // The text of a notice prints its fields in the order of the map's keys, so fromJoinList comes
    // before uid. In the last row the second loss and the chat are both at 3000 ms, and their
    // order in the list alone puts the chat after the loss.
    const struct {
        const char* what;
        std::vector<Entry> entries;
        std::vector<std::string> notices;  // a piece of each, in order
    } cases[] = {
        {"moved back to the other room's lists",
         {joined, moved, lost, rejoined, listed, listedMessage, listEnd}, {}},
        {"a user online from the own room before the lists",
         {joined, moved, lost, rejoined, cameOnline, listed, listEnd},
         {"m1 at 2550 onUserOnline fromJoinList=0 uid=m3: an own room's notice"}},
        {"chat, a room message and properties before the lists",
         {joined, moved, lost, rejoined, chat, message, property, listed, listEnd},
         {"onChatMessage", "onPubMsg", "onSetProperty"}},
        {"the refused move back is followed by the own room's news",
         {joined, moved, lost, rejoined, refused, listed, listEnd, later(cameOnline)}, {}},
        {"news after the move back's lists", {joined, moved, lost, rejoined, listEnd, later(chat)},
         {}},
        {"a rejoin at home hears its room at once", {joined, lost, rejoined, cameOnline}, {}},
        {"a second loss ends the wait", {joined, moved, lost, rejoined, later(lost), later(chat)},
         {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        MemberTimeline m1{"m1", row.entries};
        expectPieces(ChaosChecker::noticesDuringMoveBack(m1), row.notices);
    }
}

// A member's timeline file reads back field by field; a line cut short by a kill is left out.
TEST(ChaosCheckerTest, ATimelineFileReadsBackAndDropsACutLine) {
    const std::string path = "timeline-read-test.timeline";
    {
        // The inner block ends with the file closed, so that the text is on disk before it is read
        // back.
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        // A line is time, thread, kind, name and fields, parted by tabs, with the fields as
        // key=value parted by spaces. The second line ends in a tab with no fields and must still
        // be read; the lone "1" without a line end stands for the line that a kill cut short.
        std::fputs("12\tOrvoEngineImplT\tcallback\tonUserOnline\tuid=m1 properties={}\n"
                   "13\torvo_chaos_memb\tnote\treleased\t\n"
                   "1",
                   file);
        std::fclose(file);
    }
    // The file does not say whose timeline it is, so the uid is passed in.
    const MemberTimeline timeline = MemberTimeline::load("m0", path);
    // Removed before the first assertion, because a failing ASSERT leaves the test at once and
    // would leave the file behind.
    std::remove(path.c_str());
    // Two entries from three pieces of text show that the cut line was dropped, and the count must
    // hold before the entries are read by index.
    ASSERT_EQ(timeline.entries.size(), 2u);
    EXPECT_TRUE(timeline.entries[0].isCallback("onUserOnline"));
    EXPECT_EQ(timeline.entries[0].ms, 12);
    EXPECT_EQ(timeline.entries[0].field("uid"), "m1");
    EXPECT_EQ(timeline.entries[0].field("properties"), "{}");
    EXPECT_EQ(timeline.entries[1].kind, "note");
}

} // namespace
} // namespace orvo
