// What relaying one large room message costs the room server in memory: a member sends a chat
// message of kPayloadBytes to a room of N other members (N = 1, 16 and 64), and the server, run
// as a child process so that the members' own memory does not count, is read for the peak of
// its resident memory (VmHWM, reset through clear_refs right before the send) over what it held
// before the send. Counters: extra_x_payload, that peak against the payload size; and, against
// the one-recipient run of the same program (the baseline), per_member_x_payload, what each
// further recipient adds to the peak, again against the payload size. A server that copies the
// relayed text once per recipient shows about one payload (or more) per member; one that shares
// one copy among all recipients' send queues shows a per-member cost near zero.
#include "logger/LogSettings.h"
#include "tests/support/RoomMemberClient.h"
#include "tests/support/RoomServerProcess.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace orvo;

namespace {

const char kServerHost[] = "127.0.0.29";
const char kChannel[] = "relayroom";
constexpr size_t kPayloadBytes = 1024 * 1024;

// Resident memory figures of a process, in bytes: "VmRSS" now or "VmHWM", its peak.
double statusBytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") != 0)
            continue;
        std::istringstream value(line.substr(field.size() + 1));
        double kib = 0;
        value >> kib;
        return kib * 1024;
    }
    return 0;
}

// Makes the process's peak resident memory start again from what it holds now.
bool resetPeak(pid_t pid) {
    std::ofstream refs("/proc/" + std::to_string(pid) + "/clear_refs");
    refs << "5";
    refs.flush();
    return static_cast<bool>(refs);
}

double oneRecipientExtraBytes = 0;

void BM_RelayPeakMemory(benchmark::State& state) {
    const size_t recipients = static_cast<size_t>(state.range(0));
    // The members' own log lines would only slow them down.
    setLoggerMask(0);
    // One server per run: what an earlier run left in its heap does not hide this one's peak.
    RoomServerProcess server(ORVO_ROOM_SERVER_PROGRAM,
                             {"--host", kServerHost, "--idle-seconds", "60"});
    if (!server.started() || server.nextLine().find("room server ready") == std::string::npos) {
        state.SkipWithError("the room server did not start");
        return;
    }
    std::vector<std::unique_ptr<RoomMemberClient>> members;
    for (size_t i = 0; i <= recipients; ++i) {
        members.push_back(
            std::make_unique<RoomMemberClient>(kServerHost, kChannel, "u" + std::to_string(i)));
        if (members.back()->join().empty()) {
            state.SkipWithError("a member could not join");
            return;
        }
    }
    // Each recipient has heard of everyone who joined after it before the message goes.
    for (size_t i = 1; i < recipients; ++i) {
        if (members[i]->notification(recipients - i - 1).event != "participantJoined") {
            state.SkipWithError("a member did not hear of the others");
            return;
        }
    }
    const std::string args = "[{\"extraData\":null,\"msg\":\"" + std::string(kPayloadBytes, 'x') +
                             "\",\"toID\":\"\"}]";
    double extra = 0;
    for (auto _ : state) {
        const double before = statusBytes(server.pid(), "VmRSS");
        if (!resetPeak(server.pid())) {
            state.SkipWithError("cannot reset the server's peak memory");
            return;
        }
        members[0]->send("sendChatMessage", args, false);
        for (size_t i = 1; i <= recipients; ++i) {
            if (members[i]->notification(recipients - i).event != "sendChatMessage") {
                state.SkipWithError("a member did not receive the message");
                return;
            }
        }
        extra = statusBytes(server.pid(), "VmHWM") - before;
    }
    state.counters["recipients"] = static_cast<double>(recipients);
    state.counters["extra_x_payload"] = extra / kPayloadBytes;
    if (recipients == 1) {
        oneRecipientExtraBytes = extra;
    } else if (oneRecipientExtraBytes > 0) {
        state.counters["per_member_x_payload"] =
            (extra - oneRecipientExtraBytes) / static_cast<double>(recipients - 1) / kPayloadBytes;
    }
}
BENCHMARK(BM_RelayPeakMemory)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->Unit(
    benchmark::kMillisecond);

} // namespace
