#pragma once

namespace orvo {

// What this whole process has used up to one moment: CPU time and context switches of all its
// threads (getrusage), its threads and resident memory (/proc/self/status). Benchmarks take two
// samples around a window and read rates from the difference.
// Thread contract: any thread.
struct ProcessUsage {
    double atSeconds = 0;        // steady clock
    double cpuSeconds = 0;       // user and system
    double contextSwitches = 0;  // voluntary and involuntary: the threads' wake-ups
    int threads = 0;
    double residentKiB = 0;

    static ProcessUsage sample();
    // Percent of one core used from `before` to this sample.
    double cpuPercentSince(const ProcessUsage& before) const;
    // Context switches a second from `before` to this sample.
    double switchesPerSecondSince(const ProcessUsage& before) const;
};

} // namespace orvo
