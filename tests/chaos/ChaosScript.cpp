#include "tests/chaos/ChaosScript.h"

#include <algorithm>
#include <random>
#include <sstream>

namespace orvo {
namespace {

// A line cut longer than the client's silence limit (about 22 s) makes the member reconnect.
constexpr int64_t kLongCutMs = 24000;
// A member's camera is withdrawn no sooner than this after its join, when it has published.
constexpr int64_t kCameraOffEarliestMs = 1000;
// A member moves no sooner than this after its join, when its first steps are done.
constexpr int64_t kMoveEarliestMs = 1000;
// An eviction comes this long after the evictor's join at the soonest; the evicted member has
// the second half of the run to join again.
constexpr int64_t kEvictEarliestMs = 2000;

} // namespace

ChaosScript ChaosScript::make(uint32_t seed, int members, int64_t lengthMs, bool withRestart,
                              bool withEviction) {
    ChaosScript script;
    script.seed = seed;
    script.lengthMs = lengthMs;
    std::mt19937 random(seed);
    const auto between = [&random](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    // The link faults rise to 30 % loss over the first half and fall back to none at the end.
    const int levels = 4;
    for (int level = 0; level <= levels; ++level) {
        Step step;
        step.atMs = lengthMs / 2 * level / levels;
        step.loss = 0.30 * level / levels;
        step.duplicate = between(0, 10) / 100.0;
        step.reorder = between(0, 10) / 100.0;
        step.delayMs = static_cast<uint32_t>(between(0, 40));
        script.steps.push_back(step);
    }
    Step calm;
    calm.atMs = lengthMs;
    script.steps.push_back(calm);

    Step silent;
    silent.kind = Kind::ServerSilent;
    silent.atMs = between(lengthMs / 10, lengthMs / 3);
    silent.durationMs = 5000;
    script.steps.push_back(silent);

    Step cut;
    cut.kind = Kind::LineCut;
    cut.member = static_cast<int>(between(0, members - 1));
    cut.atMs = between(0, lengthMs / 4);
    // Either a short cut the line rides out or one long enough to make the member reconnect.
    cut.durationMs = between(0, 1) ? kLongCutMs : between(2000, 8000);
    script.steps.push_back(cut);

    if (withRestart) {
        Step restart;
        restart.kind = Kind::ServerRestart;
        restart.atMs = between(lengthMs / 2, lengthMs * 3 / 4);
        script.steps.push_back(restart);
    }
    std::stable_sort(script.steps.begin(), script.steps.end(),
                     [](const Step& a, const Step& b) { return a.atMs < b.atMs; });

    // Drawn after the faults, so a seed keeps the faults it had before sources were played.
    const auto source = [&](int64_t earliestMs) {
        Source played;
        played.startMs = between(earliestMs, std::max(earliestMs, lengthMs / 2));
        if (between(0, 1))
            played.stopMs =
                between(played.startMs + 1000, std::max(played.startMs + 1000, lengthMs));
        return played;
    };
    script.plans.resize(members);
    for (MemberPlan& plan : script.plans) {
        if (between(0, 9) < 3)
            plan.screen = source(0);
        if (between(0, 9) < 3)
            plan.movie = source(0);
        if (between(0, 9) < 3)
            plan.library = source(0);
        // Once the member has published.
        if (between(0, 9) < 2)
            plan.cameraOff = source(kCameraOffEarliestMs);
    }
    // Every run shares a screen, plays a movie and a library file somewhere, and withdraws a
    // camera.
    const auto anyone = [&script](Source MemberPlan::*kind) {
        return std::any_of(script.plans.begin(), script.plans.end(),
                           [kind](const MemberPlan& plan) { return (plan.*kind).startMs >= 0; });
    };
    for (Source MemberPlan::*kind : {&MemberPlan::screen, &MemberPlan::movie,
                                     &MemberPlan::library, &MemberPlan::cameraOff})
        if (members > 0 && !anyone(kind))
            script.plans[between(0, members - 1)].*kind =
                source(kind == &MemberPlan::cameraOff ? kCameraOffEarliestMs : 0);

    // Drawn last, so a seed keeps the sources it had before moves and pushes were played. Only
    // a member that publishes nothing but its camera moves: the move drops every publication
    // and the member publishes its camera again in the room it arrives in.
    const auto onlyCamera = [](const MemberPlan& plan) {
        return plan.screen.startMs < 0 && plan.movie.startMs < 0 && plan.library.startMs < 0;
    };
    for (MemberPlan& plan : script.plans) {
        if (onlyCamera(plan) && between(0, 9) < 3)
            plan.move = source(kMoveEarliestMs);
        if (between(0, 9) < 3)
            plan.push = source(0);
        plan.cdnPusher = between(0, 9) < 4;
    }
    // Every run of two members or more moves one (and keeps another at home), pushes, and has
    // a CDN live pusher hear it.
    std::vector<size_t> movable;
    for (size_t member = 0; member < script.plans.size(); ++member)
        if (onlyCamera(script.plans[member]))
            movable.push_back(member);
    if (members > 1 && !movable.empty() && !anyone(&MemberPlan::move))
        script.plans[movable[between(0, static_cast<int64_t>(movable.size()) - 1)]].move =
            source(kMoveEarliestMs);
    if (members > 1 && !anyone(&MemberPlan::push))
        script.plans[between(0, members - 1)].push = source(0);
    if (members > 1 && std::none_of(script.plans.begin(), script.plans.end(),
                                    [](const MemberPlan& plan) { return plan.cdnPusher; }))
        script.plans[between(0, members - 1)].cdnPusher = true;
    // Drawn after everything else. A member that stays at home evicts another that publishes
    // nothing but its camera and stays at home too, so both are in one room when it comes.
    // Asked for only, until more runs have played it: once, an evicted member's join again
    // stayed connected without ever getting into the room (its first line broke at once, as
    // the relay then handed the new socket the old flow's delayed datagrams, and the next
    // line's "joinRoom" never reached the server).
    std::vector<size_t> homely;
    for (size_t member = 0; member < script.plans.size(); ++member)
        if (script.plans[member].move.startMs < 0 && onlyCamera(script.plans[member]))
            homely.push_back(member);
    if (withEviction && homely.size() > 1) {
        const auto last = static_cast<int64_t>(homely.size()) - 1;
        const size_t evictor = homely[between(0, last)];
        size_t target = evictor;
        while (target == evictor)
            target = homely[between(0, last)];
        script.plans[evictor].evictTarget = static_cast<int>(target);
        script.plans[evictor].evictAtMs =
            between(kEvictEarliestMs, std::max(kEvictEarliestMs, lengthMs / 2));
    }
    return script;
}

const char* ChaosScript::kindName(Kind kind) {
    switch (kind) {
    case Kind::LinkFaults:
        return "link faults";
    case Kind::ServerSilent:
        return "server silent";
    case Kind::ServerRestart:
        return "server restart";
    case Kind::LineCut:
        return "line cut";
    }
    return "?";
}

std::string ChaosScript::describe() const {
    std::ostringstream out;
    for (const Step& step : steps) {
        out << "  at " << step.atMs << " ms: " << kindName(step.kind);
        if (step.kind == Kind::LinkFaults)
            out << " loss " << step.loss << " duplicate " << step.duplicate << " reorder "
                << step.reorder << " delay " << step.delayMs << " ms";
        if (step.kind == Kind::LineCut)
            out << " of member " << step.member;
        if (step.durationMs)
            out << " for " << step.durationMs << " ms";
        out << "\n";
    }
    const auto played = [&out](size_t member, const char* what, const Source& source) {
        if (source.startMs < 0)
            return;
        out << "  member " << member << " " << what << " at " << source.startMs << " ms";
        if (source.stopMs >= 0)
            out << " until " << source.stopMs << " ms";
        out << " after its join\n";
    };
    for (size_t member = 0; member < plans.size(); ++member) {
        played(member, "shares its screen", plans[member].screen);
        played(member, "plays a movie", plans[member].movie);
        played(member, "plays a library file", plans[member].library);
        played(member, "withdraws its camera and microphone", plans[member].cameraOff);
        played(member, "moves into the second room", plans[member].move);
        played(member, "adds a CDN push address", plans[member].push);
        if (plans[member].cdnPusher)
            out << "  member " << member << " joins as a CDN live pusher\n";
        if (plans[member].evictTarget >= 0)
            out << "  member " << member << " evicts member " << plans[member].evictTarget
                << " at " << plans[member].evictAtMs << " ms after its join\n";
    }
    return out.str();
}

} // namespace orvo
