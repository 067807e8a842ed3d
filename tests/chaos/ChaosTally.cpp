/*
 * Sums up a set of chaos runs and prints the sums as labelled rows. add takes one finished run at
 * a time: counts from the script, the record and the verdict go into running totals, rejoin times
 * into two pooled lists, and the seed of a run with violations into a third. print only reads this
 * state, so it may be called between runs, or before the first, when the rows on checked runs read
 * 0 and give a reason.
 */
#include "tests/chaos/ChaosTally.h"

#include "tests/support/LatencyPercentiles.h"

#include <algorithm>
#include <iomanip>

namespace orvo {

void ChaosTally::add(const ChaosScript& script, const ChaosRoom::Record& record,
                     const ChaosChecker::Verdict& verdict) {
    ++runs_;
    // The largest run is kept, not a sum: runs of 3, 5 and 4 timelines print 5 as members per run.
    members_ = std::max(members_, static_cast<int>(record.timelines.size()));
    faults_ += static_cast<int>(script.steps.size());
    relayed_ += record.datagramsRelayed;
    dropped_ += record.datagramsDropped;
    sent_ += verdict.messagesSent;
    owed_ += verdict.messagesOwed;
    received_ += verdict.messagesReceived;
    lost_ += verdict.messagesLost;
    duplicated_ += verdict.messagesDuplicated;
    reconnections_ += verdict.reconnections;
    violations_ += static_cast<int>(verdict.violations.size());
    streamRuns_ += verdict.streamsChecked ? 1 : 0;
    messageRuns_ += verdict.messagesChecked ? 1 : 0;
    propertyRuns_ += verdict.propertiesChecked ? 1 : 0;
    for (const ChaosScript::MemberPlan& plan : script.plans) {
        // A start of 0 counts; a negative one means the plan has no such source. The stop time
        // plays no part.
        screens_ += plan.screen.startMs >= 0 ? 1 : 0;
        movies_ += plan.movie.startMs >= 0 ? 1 : 0;
        libraryFiles_ += plan.library.startMs >= 0 ? 1 : 0;
        camerasWithdrawn_ += plan.cameraOff.startMs >= 0 ? 1 : 0;
        moves_ += plan.move.startMs >= 0 ? 1 : 0;
        pushes_ += plan.push.startMs >= 0 ? 1 : 0;
        cdnPushers_ += plan.cdnPusher ? 1 : 0;
    }
    // Samples are kept one by one because the p50 over all runs can't be worked out from the p50
    // of each run.
    rejoinMs_.insert(rejoinMs_.end(), verdict.rejoinMs.begin(), verdict.rejoinMs.end());
    rejoinAfterEndMs_.insert(rejoinAfterEndMs_.end(), verdict.rejoinAfterEndMs.begin(),
                             verdict.rejoinAfterEndMs.end());
    // A run with three violations adds 3 to violations_ but 1 to failedRuns_, and its seed is
    // listed once.
    if (!verdict.violations.empty()) {
        ++failedRuns_;
        failedSeeds_.push_back(script.seed);
    }
}

namespace {

// "p50 ms / worst ms (n rejoins)" of samples.
std::string spread(const std::vector<double>& samples) {
    // Without samples max_element returns end(), which must not be dereferenced below.
    if (samples.empty())
        return "no outage led to a rejoin";
    const double worst = *std::max_element(samples.begin(), samples.end());
    // The casts cut off fractions: a worst of 250.9 prints as 250 ms.
    return std::to_string(static_cast<int>(LatencyPercentiles::of(samples).p50)) + " ms / " +
           std::to_string(static_cast<int>(worst)) + " ms (" + std::to_string(samples.size()) +
           " rejoins)";
}

} // namespace

void ChaosTally::print(std::ostream& out) const {
    const auto row = [&out](const char* name, const std::string& value) {
        // The longest label, "moves / CDN pushes / CDN live pushers", has 37 characters, so a
        // width of 38 still leaves a blank before its value.
        out << "  " << std::left << std::setw(38) << name << value << "\n";
    };
    std::string seeds;
    for (const uint32_t seed : failedSeeds_)
        seeds += " " + std::to_string(seed);
    out << "chaos results\n";
    row("runs (failed)", std::to_string(runs_) + " (" + std::to_string(failedRuns_) + ")");
    row("members per run", std::to_string(members_));
    row("faults injected", std::to_string(faults_));
    row("datagrams relayed / dropped", std::to_string(relayed_) + " / " + std::to_string(dropped_));
    const std::string ofRuns = " of " + std::to_string(runs_) + " runs";
    row("messages sent / owed / received",
        std::to_string(sent_) + " / " + std::to_string(owed_) + " / " + std::to_string(received_));
    row("runs with messages checked",
        std::to_string(messageRuns_) + ofRuns +
            (messageRuns_ ? "" : " (no sendChatMsg or pubMsg call succeeded)"));
    row("runs with streams checked",
        std::to_string(streamRuns_) + ofRuns + (streamRuns_ ? "" : " (no stream was published)"));
    row("runs with properties checked",
        std::to_string(propertyRuns_) + ofRuns +
            (propertyRuns_ ? "" : " (no setProperty call succeeded)"));
    row("screens / movies / library files",
        std::to_string(screens_) + " / " + std::to_string(movies_) + " / " +
            std::to_string(libraryFiles_));
    row("cameras withdrawn", std::to_string(camerasWithdrawn_));
    row("moves / CDN pushes / CDN live pushers",
        std::to_string(moves_) + " / " + std::to_string(pushes_) + " / " +
            std::to_string(cdnPushers_));
    row("reconnections", std::to_string(reconnections_));
    row("rejoin from outage start p50 / worst", spread(rejoinMs_));
    row("rejoin from outage end p50 / worst", spread(rejoinAfterEndMs_));
    row("lost / duplicated messages",
        std::to_string(lost_) + " / " + std::to_string(duplicated_));
    // Each seed brings its own leading blank: 3 violations in runs with seeds 7 and 9 print as "3,
    // seeds: 7 9".
    row("violations", std::to_string(violations_) + (seeds.empty() ? "" : ", seeds:" + seeds));
}

} // namespace orvo
