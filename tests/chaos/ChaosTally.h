#pragma once

#include "tests/chaos/ChaosChecker.h"
#include "tests/chaos/ChaosScript.h"

#include <ostream>
#include <string>
#include <vector>

namespace orvo {

// The results of a set of chaos runs, printed as one table: runs, members, faults injected,
// messages sent and received, the runs whose streams, messages and properties were checked, the
// screens, movies and library files played, the cameras withdrawn, the moves into the second
// room, the CDN pushes and the CDN live pushers, reconnections, time to rejoin after each outage (p50 and worst)
// and what was lost. Thread: one owner thread.
class ChaosTally {
public:
    void add(const ChaosScript& script, const ChaosRoom::Record& record,
             const ChaosChecker::Verdict& verdict);
    void print(std::ostream& out) const;

private:
    int runs_ = 0;
    int failedRuns_ = 0;
    int members_ = 0;
    int faults_ = 0;
    uint64_t relayed_ = 0;
    uint64_t dropped_ = 0;
    int sent_ = 0;
    int owed_ = 0;
    int received_ = 0;
    int lost_ = 0;
    int duplicated_ = 0;
    int reconnections_ = 0;
    int violations_ = 0;
    int streamRuns_ = 0;   // runs in which a stream was published
    int messageRuns_ = 0;  // runs in which a message was sent
    int propertyRuns_ = 0;  // runs in which properties were set
    int screens_ = 0;       // members that shared their screen, over all runs
    int movies_ = 0;
    int libraryFiles_ = 0;
    int camerasWithdrawn_ = 0;
    int moves_ = 0;        // members that moved into the second room
    int pushes_ = 0;       // members that added a CDN push address
    int cdnPushers_ = 0;   // members that joined as CDN live pushers
    std::vector<double> rejoinMs_;
    std::vector<double> rejoinAfterEndMs_;
    std::vector<uint32_t> failedSeeds_;
};

} // namespace orvo
