/*
 * Turns successive CPU and wall-clock readings into a percentage, keeping the last pair under the
 * mutex as the start of the next interval.
 */
#include "platform/os/ProcessCpuMeter.h"

#include "platform/os/SystemInfo.h"

namespace orvo::os {

ProcessCpuMeter::ProcessCpuMeter(double wallSeconds, double cpuSeconds)
    : started_(true), lastWall_(wallSeconds), lastCpu_(cpuSeconds) {}

double ProcessCpuMeter::measure() {
    const double cpu = processCpuSeconds();
    const double wall = monotonicSeconds();
    std::lock_guard<std::mutex> lock(mutex_);
    const bool first = !started_;
    const double elapsed = wall - lastWall_;
    const double used = cpu - lastCpu_;
    started_ = true;
    lastWall_ = wall;
    lastCpu_ = cpu;
    if (first || elapsed <= 0)
        return 0;
    const double percent = used / elapsed * 100.0;
    // Using 1.5 CPU seconds in 0.5 wall seconds gives 300, cut to 200 on two processors.
    const double limit = 100.0 * processorCount();
    return percent < 0 ? 0 : (percent > limit ? limit : percent);
}

} // namespace orvo::os
