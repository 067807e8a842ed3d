#include "tests/chaos/ChaosRoom.h"

#include "tests/chaos/ChaosChecker.h"

#include "ChildProcess.h"
#include "common/JsonReader.h"
#include "tests/support/FileContents.h"
#include "tests/support/UdpFaultRelay.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

namespace orvo {
namespace {

constexpr const char* kHost = "127.0.0.250";
constexpr uint16_t kApiPort = 3000;
constexpr uint16_t kSignalPort = 4000;
// Everyone joined again within this after the script's end, or the run failed.
constexpr std::chrono::seconds kSettleDeadline{70};
// How long sends still on their way when the members stop sending may take.
constexpr std::chrono::milliseconds kQuietMs{3000};

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string endpoint(const char* host, uint16_t port) {
    return std::string(host) + ":" + std::to_string(port);
}

// Every member wrote that it stopped sending, and every chat and room message sent with answer
// 0 has as many receipts as there were other members in the sender's room when it was sent.
bool deliveredAfterStop(const std::vector<MemberTimeline>& timelines) {
    size_t owed = 0;
    size_t received = 0;
    for (const MemberTimeline& timeline : timelines) {
        bool stopped = false;
        for (const MemberTimeline::Entry& entry : timeline.entries) {
            stopped = stopped || (entry.kind == "note" && entry.name == "sendingStopped");
            if ((entry.isCall("sendChatMsg") || entry.isCall("pubMsg")) &&
                entry.field("result") == "0") {
                const std::string room = timeline.roomAt(entry.ms);
                for (const MemberTimeline& other : timelines)
                    owed += &other != &timeline && other.roomAt(entry.ms) == room ? 1 : 0;
            }
            if (entry.isCallback("onChatMessage") || entry.isCallback("onPubMsg"))
                ++received;
        }
        if (!stopped)
            return false;
    }
    return received >= owed;
}

// The room server of a run, started again on the same address and ports after a kill.
class ServerProcess {
public:
    explicit ServerProcess(std::string folder) : folder_(std::move(folder)) {}

    bool start(std::string& error) {
        const std::string log = folder_ + "/server-" + std::to_string(incarnations_++) + ".log";
        logs_.push_back(log);
        process_ = ChildProcess::start(ORVO_ROOM_SERVER,
                                       {"--host", kHost, "--port", std::to_string(kApiPort),
                                        "--signal-port", std::to_string(kSignalPort),
                                        // Kept in the folder so a restart signs joins alike.
                                        "--secret-file", folder_ + "/server.secret"},
                                       log, error);
        return process_ && waitUntil(
                               [&] {
                                   return readFile(log).find("room server ready") !=
                                          std::string::npos;
                               },
                               std::chrono::seconds(10));
    }
    void signal(int number) {
        if (process_)
            process_->signal(number);
    }
    void kill() {
        if (process_)
            process_->kill();
    }
    void stop() {
        if (!process_)
            return;
        process_->signal(SIGCONT);
        process_->signal(SIGTERM);
        if (!waitUntil([&] { return process_->ended(); }, std::chrono::seconds(5)))
            process_->kill();
    }
    std::string log() const {
        std::string text;
        for (const std::string& log : logs_)
            text += readFile(log);
        return text;
    }

private:
    std::string folder_;
    int incarnations_ = 0;
    std::vector<std::string> logs_;
    std::unique_ptr<ChildProcess> process_;
};

// The first six words of a server log line's text, "" where it has fewer.
struct LineWords {
    std::string first, second, third, fourth, fifth, sixth;

    // A member's membership ended: "<uid> in <room> left" or "... dropped".
    bool memberLeft() const {
        return second == "in" && (fourth == "left;" || fourth == "left" || fourth == "dropped");
    }
    // The room of a line "<uid> in <room>...", without the colon that may follow it.
    std::string room() const { return third.substr(0, third.find(':')); }
};

// Calls visit with each line of the server's last start and its words, up to the first leave
// asked for.
void forEachLineOfLastStart(
    const std::string& log,
    const std::function<void(const std::string&, const LineWords&)>& visit) {
    const size_t last = log.rfind("room server ready");
    std::istringstream lines(last == std::string::npos ? std::string() : log.substr(last));
    std::string line;
    while (std::getline(lines, line)) {
        // "HH:MM:SS.mmm  <text>"
        const size_t text = line.find("  ");
        if (text == std::string::npos)
            continue;
        std::istringstream words(line.substr(text + 2));
        LineWords read;
        words >> read.first >> read.second >> read.third >> read.fourth >> read.fifth >>
            read.sixth;
        if (read.first == "from" && line.find(": leaveRoom") != std::string::npos)
            break;
        visit(line, read);
    }
}

// The arguments of the request event on a "from ...: <event> [...]" line; empty when the line
// holds none.
JsonArray requestArgs(const std::string& line, const char* event) {
    JsonValue args;
    const size_t at = line.find(std::string(": ") + event + " [");
    if (at == std::string::npos ||
        !parseJson(line.substr(at + std::strlen(event) + 3), args) || !args.is(kJsonArray))
        return JsonArray();
    return args.asArray();
}

// The first argument of the request event on a "from ...: <event> [...]" line, an object; empty
// when the line holds none.
JsonObject requestObject(const std::string& line, const char* event) {
    const JsonArray args = requestArgs(line, event);
    if (args.empty() || !args[0].is(kJsonObject))
        return JsonObject();
    return args[0].asObject();
}

// The JSON text of object's key; "" when it has none.
std::string memberText(const JsonObject& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? std::string() : jsonText(found->second);
}

// Follows who is in which room along the lines of the server's last start.
class ServerRooms {
public:
    // Takes a line's words in; true when it emptied the room it names.
    bool follow(const LineWords& words) {
        const std::string& uid = words.first;
        if (words.second == "joined") {
            rooms_[uid] = words.third;
        } else if (words.second == "in" && words.fourth == "moved" && words.fifth == "to") {
            rooms_[uid] = words.sixth.substr(0, words.sixth.find(';'));
            return emptied(words.room());
        } else if (words.memberLeft()) {
            // A line of an earlier session of the user, in a room it has left since, is old news.
            const auto found = rooms_.find(uid);
            if (found != rooms_.end() && found->second == words.room()) {
                rooms_.erase(found);
                return emptied(words.room());
            }
        }
        return false;
    }
    const std::map<std::string, std::string>& rooms() const { return rooms_; }

private:
    bool emptied(const std::string& room) const {
        for (const auto& member : rooms_)
            if (member.second == room)
                return false;
        return true;
    }

    std::map<std::string, std::string> rooms_;  // user id -> room
};

} // namespace

std::map<std::string, std::string> ChaosRoom::roomsOnServer(const std::string& log) {
    ServerRooms rooms;
    forEachLineOfLastStart(log, [&](const std::string&, const LineWords& words) {
        rooms.follow(words);
    });
    return rooms.rooms();
}

std::map<std::string, std::set<std::string>> ChaosRoom::pushesOnServer(const std::string& log) {
    std::map<std::string, std::set<std::string>> pushes;
    ServerRooms rooms;
    // A request's line comes before the line of its outcome: "<uid> in <room>: added CDN push
    // address" or "... removed CDN push address".
    std::map<std::string, std::string> asked;  // by sender: the address
    forEachLineOfLastStart(log, [&](const std::string& line, const LineWords& words) {
        for (const char* event : {"addPublishStreamUrl", "removePublishStreamUrl"}) {
            const JsonArray args = words.first == "from" ? requestArgs(line, event) : JsonArray();
            if (!args.empty())
                asked[words.second] = args[0].asString();
        }
        if (words.second == "in" && words.fifth == "CDN" && asked.count(words.first)) {
            if (words.fourth == "added")
                pushes[words.room()].insert(asked[words.first]);
            else if (words.fourth == "removed")
                pushes[words.room()].erase(asked[words.first]);
        }
        // An empty room is gone, and with it what it kept.
        if (rooms.follow(words))
            pushes.erase(words.room());
    });
    return pushes;
}

std::map<std::string, std::string> ChaosRoom::propertiesOnServer(const std::string& log) {
    std::map<std::string, std::string> properties;
    // A request's line comes before the line of its outcome: "<uid> joined <room> ..." or
    // "<uid> in <room>: properties of "<id>"; told ...".
    std::map<std::string, std::string> joining;                          // by user id
    std::map<std::string, std::pair<std::string, std::string>> setting;  // by sender: id, text
    forEachLineOfLastStart(log, [&](const std::string& line, const LineWords& words) {
        const std::string& uid = words.first;
        if (uid == "from" && line.find(": joinRoom [") != std::string::npos) {
            const JsonObject body = requestObject(line, "joinRoom");
            const auto user = body.find("userId");
            if (user != body.end())
                joining[user->second.asString()] = memberText(body, "properties");
        } else if (uid == "from" && line.find(": setProperty [") != std::string::npos) {
            const JsonObject body = requestObject(line, "setProperty");
            const auto id = body.find("id");
            setting[words.second] = {id == body.end() ? std::string() : id->second.asString(),
                                     memberText(body, "properties")};
        } else if (words.second == "joined") {
            properties[uid] = joining[uid];
        } else if (words.second == "in" && words.fourth == "properties" && words.fifth == "of") {
            const auto request = setting.find(uid);
            if (request != setting.end() && request->second.first == uid &&
                line.find("refused") == std::string::npos && properties.count(uid))
                properties[uid] = request->second.second;
        } else if (words.memberLeft()) {
            properties.erase(uid);
        }
    });
    return properties;
}

ChaosRoom::ChaosRoom(const std::string& folder, int members)
    : folder_(folder), members_(members) {}

ChaosRoom::Record ChaosRoom::run(const ChaosScript& script) {
    Record record;
    record.folder = folder_;
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);

    ServerProcess server(folder_);
    if (!server.start(record.problem)) {
        record.problem = "the room server did not start: " + record.problem;
        server.stop();
        return record;
    }
    // relays[2 * i] carries member i's API line, relays[2 * i + 1] its signalling line.
    std::vector<std::unique_ptr<UdpFaultRelay>> relays;
    std::vector<std::unique_ptr<ChildProcess>> members;
    const std::string room = "chaos" + std::to_string(script.seed);
    for (int i = 0; i < members_; ++i) {
        for (const uint16_t port : {kApiPort, kSignalPort}) {
            relays.push_back(std::make_unique<UdpFaultRelay>(script.seed * 64 + relays.size()));
            relays.back()->setServer(kHost, port);
            relays.back()->setFollowClient(true);
            relays.back()->start();
        }
        const std::string redirect =
            endpoint(kHost, kApiPort) + "=" +
            endpoint("127.0.0.1", relays[2 * i]->clientSidePort()) + "," +
            endpoint(kHost, kSignalPort) + "=" +
            endpoint("127.0.0.1", relays[2 * i + 1]->clientSidePort());
        const std::string uid = "m" + std::to_string(i);
        std::vector<std::string> args = {"--server",   kHost,
                                         "--room",     room,
                                         "--uid",      uid,
                                         "--timeline", folder_ + "/" + uid + ".timeline",
                                         "--redirect", redirect};
        if (i < static_cast<int>(script.plans.size())) {
            const ChaosScript::MemberPlan& plan = script.plans[i];
            for (const auto& source : {std::make_pair("--screen", plan.screen),
                                       std::make_pair("--movie", plan.movie),
                                       std::make_pair("--library", plan.library),
                                       std::make_pair("--camera-off", plan.cameraOff),
                                       std::make_pair("--move", plan.move),
                                       std::make_pair("--push", plan.push)}) {
                if (source.second.startMs < 0)
                    continue;
                args.push_back(source.first);
                args.push_back(std::to_string(source.second.startMs) +
                               (source.second.stopMs < 0
                                    ? ""
                                    : "," + std::to_string(source.second.stopMs)));
            }
            if (plan.cdnPusher) {
                args.push_back("--cdn-pusher");
                args.push_back("1");
            }
            if (plan.evictTarget >= 0) {
                args.push_back("--evict");
                args.push_back(std::to_string(plan.evictAtMs) + ",m" +
                               std::to_string(plan.evictTarget));
            }
        }
        std::string error;
        members.push_back(ChildProcess::start(ORVO_CHAOS_MEMBER, args,
                                              folder_ + "/" + uid + ".out", error));
        if (!members.back())
            record.problem = "member " + uid + " did not start: " + error;
    }
    const auto timelines = [&] {
        std::vector<MemberTimeline> loaded;
        for (int i = 0; i < members_; ++i) {
            const std::string uid = "m" + std::to_string(i);
            loaded.push_back(MemberTimeline::load(uid, folder_ + "/" + uid + ".timeline"));
        }
        return loaded;
    };
    // Everyone joined, in the server's rooms as in its own view, holding every other member of
    // its room online; at the end also every planned source played, every member holding the
    // streams of its room's others and the pushes of its room.
    const auto settled = [&](bool sourcesToo) {
        const std::string log = server.log();
        const std::map<std::string, std::string> rooms = roomsOnServer(log);
        if (static_cast<int>(rooms.size()) != members_)
            return false;
        const int64_t now = nowMs();
        const std::vector<MemberTimeline> loaded = timelines();
        for (const MemberTimeline& timeline : loaded) {
            const std::string& room = rooms.at(timeline.uid);
            const auto roommates = std::count_if(rooms.begin(), rooms.end(),
                                                 [&](const auto& m) { return m.second == room; });
            if (!timeline.joinedAt(now) || timeline.roomAt(now) != room ||
                static_cast<long>(timeline.onlineAt(now).size()) != roommates - 1)
                return false;
            if (sourcesToo && !timeline.noted("sourcesPlayed"))
                return false;
        }
        return !sourcesToo || (ChaosChecker::streamMismatches(loaded, rooms, now).empty() &&
                               ChaosChecker::pushMismatches(loaded, log, now).empty());
    };
    if (record.problem.empty())
        waitUntil([&] { return settled(false); }, std::chrono::seconds(20));

    // The script as timed actions: the start and the end of every fault.
    std::vector<bool> cut(members_, false);
    UdpFaultRelay::Faults link;
    const auto applyLinks = [&] {
        for (size_t r = 0; r < relays.size(); ++r) {
            UdpFaultRelay::Faults faults = link;
            faults.blackhole = cut[r / 2];
            relays[r]->setFaults(UdpFaultRelay::kToServer, faults);
            relays[r]->setFaults(UdpFaultRelay::kToClient, faults);
        }
    };
    struct Action {
        int64_t atMs;
        std::function<void()> act;
    };
    std::vector<Action> actions;
    for (const ChaosScript::Step& step : script.steps) {
        const size_t index = record.faults.size();
        if (step.kind != ChaosScript::Kind::LinkFaults)
            record.faults.push_back(PlayedFault{step.kind, step.member, 0, 0});
        const auto started = [&record, index] { record.faults[index].startMs = nowMs(); };
        const auto ended = [&record, index] { record.faults[index].endMs = nowMs(); };
        switch (step.kind) {
        case ChaosScript::Kind::LinkFaults:
            actions.push_back({step.atMs, [&, step] {
                                   link.dropRate = step.loss;
                                   link.duplicateRate = step.duplicate;
                                   link.reorderRate = step.reorder;
                                   link.delayMs = step.delayMs;
                                   applyLinks();
                               }});
            break;
        case ChaosScript::Kind::ServerSilent:
            actions.push_back({step.atMs, [&, started] {
                                   started();
                                   server.signal(SIGSTOP);
                               }});
            actions.push_back({step.atMs + step.durationMs, [&, ended] {
                                   server.signal(SIGCONT);
                                   ended();
                               }});
            break;
        case ChaosScript::Kind::LineCut:
            actions.push_back({step.atMs, [&, step, started] {
                                   started();
                                   cut[step.member] = true;
                                   applyLinks();
                               }});
            actions.push_back({step.atMs + step.durationMs, [&, step, ended] {
                                   cut[step.member] = false;
                                   applyLinks();
                                   ended();
                               }});
            break;
        case ChaosScript::Kind::ServerRestart:
            actions.push_back({step.atMs, [&, started, ended] {
                                   started();
                                   server.kill();
                                   std::string error;
                                   if (!server.start(error))
                                       record.problem = "the room server did not start again";
                                   ended();
                               }});
            break;
        }
    }
    std::stable_sort(actions.begin(), actions.end(),
                     [](const Action& a, const Action& b) { return a.atMs < b.atMs; });
    const auto scriptStart = std::chrono::steady_clock::now();
    for (const Action& action : actions) {
        // The script's own clock: faults start at their time, not when a condition holds.
        std::this_thread::sleep_until(scriptStart + std::chrono::milliseconds(action.atMs));
        action.act();
    }
    const int64_t scriptEnd = nowMs();
    if (waitUntil([&] { return settled(true); }, kSettleDeadline))
        record.settledMs = nowMs() - scriptEnd;

    for (const auto& member : members)
        if (member)
            member->signal(SIGUSR1);
    // Everyone has stopped sending, and what was sent has arrived (or the deadline passed).
    waitUntil(
        [&] {
            const std::vector<MemberTimeline> loaded = timelines();
            return deliveredAfterStop(loaded) &&
                   ChaosChecker::propertyMismatches(loaded, server.log(), nowMs()).empty();
        },
        kQuietMs);
    for (const auto& member : members)
        if (member)
            member->signal(SIGTERM);
    for (const auto& member : members) {
        if (!member) {
            record.exitCodes.push_back(-1);
            continue;
        }
        if (waitUntil([&] { return member->ended(); }, std::chrono::seconds(20))) {
            record.exitCodes.push_back(member->exitCode());
        } else {
            member->kill();
            record.exitCodes.push_back(-1);
        }
    }
    server.stop();
    for (auto& relay : relays) {
        relay->stop();
        for (const auto direction : {UdpFaultRelay::kToServer, UdpFaultRelay::kToClient}) {
            record.datagramsRelayed += relay->counts(direction).forwarded;
            record.datagramsDropped += relay->counts(direction).dropped;
        }
    }
    record.timelines = timelines();
    record.serverLog = server.log();
    return record;
}

} // namespace orvo
