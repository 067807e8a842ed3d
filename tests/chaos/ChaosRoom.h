#pragma once

#include "tests/chaos/ChaosScript.h"
#include "tests/chaos/MemberTimeline.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvo {

// One chaos run: the built room server (its log captured) on a loopback address, members as
// child processes of orvo_chaos_member, each member's API and signalling lines through fault
// relays of their own, the script's faults played over time, then a settling wait for every
// member to be joined in the room the server has it in, to see every other of that room, to
// have played its planned sources and moves and to hold its room's streams (and, as a CDN live
// pusher, its pushes), a quiet moment with no sending, the members' leave and release, and the
// server stopped. Files stay in the run's folder for a replay.
// Thread: one owner thread; run() blocks for the length of the run.
class ChaosRoom {
public:
    // A fault as it was played, in the members' monotonic milliseconds.
    struct PlayedFault {
        ChaosScript::Kind kind;
        int member = -1;  // LineCut
        int64_t startMs = 0;
        int64_t endMs = 0;
    };

    struct Record {
        std::vector<MemberTimeline> timelines;
        std::vector<int> exitCodes;  // per member; -1 when it had to be killed
        std::vector<PlayedFault> faults;
        std::string serverLog;   // every incarnation's log, in order
        uint64_t datagramsRelayed = 0;  // both ways, all relays
        uint64_t datagramsDropped = 0;
        int64_t settledMs = -1;  // from the script's end to everyone joined; -1 never
        std::string folder;
        std::string problem;  // the bed itself failed: a program would not start
    };

    ChaosRoom(const std::string& folder, int members);
    Record run(const ChaosScript& script);

    // The members in the rooms of the server's last start with the room each is in, as its log
    // tells ("<uid> joined <room>", "<uid> in <room> moved to <room>", "<uid> in <room> left",
    // "<uid> in <room> dropped"), up to the first leave asked for.
    static std::map<std::string, std::string> roomsOnServer(const std::string& log);
    // The CDN push addresses of each room of the server's last start, up to the first leave
    // asked for: those added and not removed since, forgotten when the room was left empty; as
    // the log prints them, masked (maskPushUrl).
    static std::map<std::string, std::set<std::string>> pushesOnServer(const std::string& log);
    // The properties of each member of the room of the server's last start, up to the first
    // leave asked for, as JSON text: those its accepted "joinRoom" carried, replaced by each
    // accepted "setProperty" of its own user id.
    static std::map<std::string, std::string> propertiesOnServer(const std::string& log);

private:
    std::string folder_;
    int members_;
};

} // namespace orvo
