#pragma once

#include "tests/chaos/ChaosRoom.h"

#include <map>
#include <string>
#include <vector>

namespace orvo {

// Judges a chaos run from every member's timeline and the server's log. Always: every member ends
// joined (or reports the connection lost, and only after an outage longer than the reconnection
// window), in the room the server's last start has it in, which is also the room its own
// callbacks tell; every member holds every other member of its room online once at the end, with no onUserOnline for a user
// it already holds in the same join (a rejoin lists everyone anew, and by its onMsgListEnd has
// reported offline each user, and unpublished each stream, it no longer lists); no callback off
// its documented thread (the engine thread, but for onDecompressResult and
// onFirstRemoteVideoFrame); release(true)
// leaves no thread (but the stand-in media engine's own); every member exits with 0; the server's
// last start holds every member before the first leave. When a member's publish answered 0:
// onUserPublished only for a user online, every stream seen once. When a chat or room message was
// sent (answer 0): each reaches every other member at most once, and exactly once (or is reported
// failed to its sender) when both were joined in one room, neither was moving and no fault was
// under way. When the first member leaves, every member holds each stream every other member of
// its room still publishes (camera and microphone, a shared screen, a movie's file, a library
// file, which its owner holds too) once, and nothing of a stream withdrawn; every member holds
// the properties of each other member of its room as the server's last start holds them; and
// every CDN live pusher holds exactly the push addresses of its room on the server. Between a
// rejoin in another room and the end of its move back, no notice of the own room. An eviction
// ends a membership as a leave does (the evicted member joins again). Thread: any.
class ChaosChecker {
public:
    struct Verdict {
        std::vector<std::string> violations;
        bool streamsChecked = false;
        bool messagesChecked = false;
        bool propertiesChecked = false;
        bool pushesChecked = false;
        int messagesSent = 0;
        int messagesOwed = 0;  // receipts due from sends made while everyone was settled
        int messagesReceived = 0;
        int messagesLost = 0;
        int messagesDuplicated = 0;
        int reconnections = 0;
        std::vector<double> rejoinMs;          // from a fault's start to a member's rejoin
        std::vector<double> rejoinAfterEndMs;  // from the fault's end to the same rejoin
    };

    static Verdict check(const ChaosRoom::Record& record);
    // Where the members' streams at time ms differ from what the others in the same room of
    // `rooms` (ChaosRoom::roomsOnServer) publish then: a kind a member publishes that another
    // does not hold, holds more than once, or holds although it is not published. Empty when
    // every view matches.
    static std::vector<std::string> streamMismatches(const std::vector<MemberTimeline>& timelines,
                                                     const std::map<std::string, std::string>& rooms,
                                                     int64_t ms);
    // Where a member's view of the properties of another in its room at time ms differs from
    // the server's (ChaosRoom::propertiesOnServer of serverLog). Empty when every view matches.
    static std::vector<std::string> propertyMismatches(
        const std::vector<MemberTimeline>& timelines, const std::string& serverLog, int64_t ms);
    // Where the push addresses a CDN live pusher holds at time ms differ from those of its room
    // on the server (ChaosRoom::pushesOnServer of serverLog). Empty when every view matches.
    static std::vector<std::string> pushMismatches(const std::vector<MemberTimeline>& timelines,
                                                   const std::string& serverLog, int64_t ms);
    // The own room's live notices a member heard between a rejoin in another room and the end
    // of its move back (the other room's lists up to onMsgListEnd, or the move back's refusal,
    // after which the own room is told): users online not from a list, chat, room messages not
    // from a list, message removals and properties of others. Empty when it heard none.
    static std::vector<std::string> noticesDuringMoveBack(const MemberTimeline& timeline);
};

} // namespace orvo
