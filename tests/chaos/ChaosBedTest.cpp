#include "tests/chaos/ChaosChecker.h"
#include "tests/chaos/ChaosRoom.h"
#include "tests/chaos/ChaosScript.h"
#include "tests/chaos/ChaosTally.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

namespace orvo {
namespace {

// An environment variable's number, or fallback.
long fromEnvironment(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// Runs one seeded script and returns its verdict, printing the seed first so that a failure
// can be replayed with ORVO_CHAOS_SEED.
ChaosChecker::Verdict runSeed(uint32_t seed, int members, int64_t lengthMs, bool withRestart,
                              bool withEviction, ChaosTally& tally) {
    const ChaosScript script =
        ChaosScript::make(seed, members, lengthMs, withRestart, withEviction);
    std::cout << "chaos seed " << seed << " (replay: ORVO_CHAOS_SEED=" << seed << "), "
              << members << " members, script:\n"
              << script.describe() << std::flush;
    ChaosRoom room("chaos-" + std::to_string(seed), members);
    const ChaosRoom::Record record = room.run(script);
    const ChaosChecker::Verdict verdict = ChaosChecker::check(record);
    std::cout << "seed " << seed << ": " << record.datagramsRelayed << " datagrams relayed, "
              << record.datagramsDropped << " dropped; settled " << record.settledMs
              << " ms after the script\n";
    tally.add(script, record, verdict);
    for (const std::string& violation : verdict.violations)
        ADD_FAILURE() << "seed " << seed << ": " << violation << "\n  (files in "
                      << record.folder << ")";
    return verdict;
}

// The short set: three members, the link faults rising to 30 % loss, a 5 s silent server and a
// member's line cut, one seed (ORVO_CHAOS_SEED replays another), which also picks the members
// that share a screen, play a movie or a library file, withdraw their camera, move into a second
// room, add a CDN push or join as CDN live pushers.
// ORVO_CHAOS_RESTART=1 adds the server's restart, ORVO_CHAOS_EVICT=1 an eviction.
TEST(ChaosBedTest, ThreeMembersRideOutLossASilentServerAndACutLine) {
    const uint32_t seed = static_cast<uint32_t>(fromEnvironment("ORVO_CHAOS_SEED", 11));
    ChaosTally tally;
    runSeed(seed, 3, 12000, fromEnvironment("ORVO_CHAOS_RESTART", 0) != 0,
            fromEnvironment("ORVO_CHAOS_EVICT", 0) != 0, tally);
    tally.print(std::cout);
}

// The server killed and started again on the same address and ports: the member must end
// joined again.
TEST(ChaosBedTest, AMemberRejoinsAServerThatWasKilledAndStartedAgain) {
    ChaosScript script;
    script.seed = 1;
    script.lengthMs = 1000;
    ChaosScript::Step restart;
    restart.kind = ChaosScript::Kind::ServerRestart;
    restart.atMs = 1000;
    script.steps.push_back(restart);
    const ChaosRoom::Record record = ChaosRoom("chaos-restart", 1).run(script);
    const ChaosChecker::Verdict verdict = ChaosChecker::check(record);
    EXPECT_EQ(verdict.reconnections, 1);
    for (const std::string& violation : verdict.violations)
        ADD_FAILURE() << violation << "\n  (files in " << record.folder << ")";
}

// The soak (tests/chaos/soak.sh): ORVO_CHAOS_MEMBERS members (10), ORVO_CHAOS_SCRIPTS fault
// scripts (20) played ORVO_CHAOS_REPEAT times (1), each ORVO_CHAOS_LENGTH_MS long (30000),
// seeds from ORVO_CHAOS_SEED on (the time otherwise); ORVO_CHAOS_EVICT=1 adds an eviction to
// each; the table comes at the end.
TEST(ChaosBedTest, DISABLED_Soak) {
    const int members = static_cast<int>(fromEnvironment("ORVO_CHAOS_MEMBERS", 10));
    const int scripts = static_cast<int>(fromEnvironment("ORVO_CHAOS_SCRIPTS", 20));
    const int repeat = static_cast<int>(fromEnvironment("ORVO_CHAOS_REPEAT", 1));
    const int64_t lengthMs = fromEnvironment("ORVO_CHAOS_LENGTH_MS", 30000);
    const bool withRestart = fromEnvironment("ORVO_CHAOS_RESTART", 1) != 0;
    // Off until a new session of an evicted member is sure to get into the room (see the
    // note at ChaosScript::make's eviction).
    const bool withEviction = fromEnvironment("ORVO_CHAOS_EVICT", 0) != 0;
    const uint32_t firstSeed = static_cast<uint32_t>(fromEnvironment(
        "ORVO_CHAOS_SEED",
        std::chrono::system_clock::now().time_since_epoch().count() % 1000000));
    ChaosTally tally;
    for (int round = 0; round < repeat; ++round)
        for (int script = 0; script < scripts; ++script)
            runSeed(firstSeed + script, members, lengthMs, withRestart, withEviction, tally);
    tally.print(std::cout);
}

} // namespace
} // namespace orvo
