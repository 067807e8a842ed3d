#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvo {

// What this whole process has used up to one moment: CPU time and context switches of all its
// threads (getrusage), its threads and resident memory (/proc/self/status), and per thread the
// scheduler's own run time (/proc/self/task/<tid>/schedstat, in nanoseconds, not sampled on
// ticks) and its context switches. Benchmarks take two samples around a window and read rates
// from the difference.
// Thread contract: any thread.
struct ProcessUsage {
    // One thread as the kernel sees it.
    struct Thread {
        int tid = 0;
        std::string name;          // the first 15 bytes the OS keeps
        double runSeconds = 0;     // on a CPU, user and kernel
        double switches = 0;       // voluntary and involuntary: the thread's wake-ups
    };
    // What a set of threads used over a window.
    struct Share {
        double cpuPercent = 0;      // of one core
        double wakeupsPerSecond = 0;
        int threads = 0;            // of the set, at the end of the window
    };

    double atSeconds = 0;        // steady clock
    double cpuSeconds = 0;       // user and system
    double contextSwitches = 0;  // voluntary and involuntary: the threads' wake-ups
    int threads = 0;
    double residentKiB = 0;
    std::vector<Thread> perThread;

    static ProcessUsage sample();
    // Percent of one core used from `before` to this sample (getrusage).
    double cpuPercentSince(const ProcessUsage& before) const;
    // Context switches a second from `before` to this sample (getrusage).
    double switchesPerSecondSince(const ProcessUsage& before) const;
    // The share of the threads `selects` accepts, from their scheduler figures. A thread
    // started within the window counts from zero; one that ended within it is missing.
    Share shareSince(const ProcessUsage& before,
                     const std::function<bool(const Thread&)>& selects) const;
};

} // namespace orvo
