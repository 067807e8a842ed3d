/*
 * Samples the process's CPU time, context switches, memory and threads from getrusage and /proc,
 * and turns two samples into rates. The counters are running totals, so a rate is the difference
 * between a later and an earlier sample divided by the steady-clock time between them. Threads are
 * matched across samples by their tid.
 */
#include "tests/support/ProcessUsage.h"

#include <dirent.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace orvo {
namespace {

// 2 s and 500000 us give 2.5.
double secondsOf(const timeval& value) {
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

// The value of `key` in a "Key:\tvalue" file such as status; 0 when missing.
double statusField(const std::string& path, const std::string& key) {
    // The first word of a line must equal key entirely, colon included, so
    // "voluntary_ctxt_switches:" does not match the nonvoluntary line. A unit after the number is
    // left unread.
    std::ifstream status(path);
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        if (name == key) {
            double value = 0;
            fields >> value;
            return value;
        }
    }
    return 0;
}

// One thread's figures; false when it ended while being read.
bool readThread(const std::string& folder, ProcessUsage::Thread* thread) {
    std::ifstream schedstat(folder + "/schedstat");
    // The first field is the thread's time on the CPU in nanoseconds; the read fails when the
    // thread has gone.
    double runNanos = 0;
    if (!(schedstat >> runNanos))
        return false;
    // A thread that ends from here on is still reported, possibly with an empty name or zero
    // switches.
    std::ifstream comm(folder + "/comm");
    std::getline(comm, thread->name);
    thread->runSeconds = runNanos / 1e9;
    thread->switches = statusField(folder + "/status", "voluntary_ctxt_switches:") +
                       statusField(folder + "/status", "nonvoluntary_ctxt_switches:");
    return true;
}

} // namespace

ProcessUsage ProcessUsage::sample() {
    ProcessUsage usage;
    usage.atSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    rusage own{};
    getrusage(RUSAGE_SELF, &own);
    usage.cpuSeconds = secondsOf(own.ru_utime) + secondsOf(own.ru_stime);
    usage.contextSwitches = static_cast<double>(own.ru_nvcsw + own.ru_nivcsw);
    usage.threads = static_cast<int>(statusField("/proc/self/status", "Threads:"));
    usage.residentKiB = statusField("/proc/self/status", "VmRSS:");
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            Thread thread;
            // The entries "." and ".." give 0 and are skipped below.
            thread.tid = std::atoi(entry->d_name);
            if (thread.tid > 0 &&
                readThread(std::string("/proc/self/task/") + entry->d_name, &thread))
                usage.perThread.push_back(thread);
        }
        closedir(tasks);
    }
    return usage;
}

double ProcessUsage::cpuPercentSince(const ProcessUsage& before) const {
    const double seconds = atSeconds - before.atSeconds;
    // Relative to one core: 3 CPU seconds within 2 s give 150, so several busy threads can exceed
    // 100.
    return seconds > 0 ? (cpuSeconds - before.cpuSeconds) * 100.0 / seconds : 0;
}

double ProcessUsage::switchesPerSecondSince(const ProcessUsage& before) const {
    const double seconds = atSeconds - before.atSeconds;
    return seconds > 0 ? (contextSwitches - before.contextSwitches) / seconds : 0;
}

ProcessUsage::Share ProcessUsage::shareSince(
    const ProcessUsage& before, const std::function<bool(const Thread&)>& selects) const {
    // Points into before.perThread, which stays unchanged during the call.
    std::map<int, const Thread*> earlier;
    for (const Thread& thread : before.perThread)
        earlier[thread.tid] = &thread;
    Share share;
    const double seconds = atSeconds - before.atSeconds;
    if (seconds <= 0)
        return share;
    double runSeconds = 0, switches = 0;
    for (const Thread& thread : perThread) {
        // Only threads alive in the later sample are considered; the work of one that ended in
        // between is not counted.
        if (!selects(thread))
            continue;
        ++share.threads;
        runSeconds += thread.runSeconds;
        switches += thread.switches;
        // A thread absent from the earlier sample keeps its full totals, as it started in between.
        // One that went from 0.7 s to 1.2 s adds 0.5 s, which over 2 s is 25 percent.
        const auto found = earlier.find(thread.tid);
        if (found != earlier.end()) {
            runSeconds -= found->second->runSeconds;
            switches -= found->second->switches;
        }
    }
    share.cpuPercent = runSeconds * 100.0 / seconds;
    share.wakeupsPerSecond = switches / seconds;
    return share;
}

} // namespace orvo
