#pragma once

#include <mutex>

namespace orvo::os {

// Measures the CPU usage of this process between two readings of one meter, in percent of one
// processor (0 to 100 * processorCount()), so each owner sees its own intervals.
// Thread contract: any thread; readings are serialised.
class ProcessCpuMeter {
public:
    // The first reading gives 0 and starts the first interval.
    ProcessCpuMeter() = default;
    // The first interval starts at these readings of the monotonic clock and the process's
    // CPU time (seconds).
    ProcessCpuMeter(double wallSeconds, double cpuSeconds);

    // The usage since the previous reading.
    double measure();

private:
    std::mutex mutex_;
    bool started_ = false;
    double lastWall_ = 0;
    double lastCpu_ = 0;
};

} // namespace orvo::os
