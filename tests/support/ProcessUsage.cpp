#include "tests/support/ProcessUsage.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>

namespace orvo {
namespace {

double secondsOf(const timeval& value) {
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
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
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "Threads:")
            fields >> usage.threads;
        else if (key == "VmRSS:")
            fields >> usage.residentKiB;
    }
    return usage;
}

double ProcessUsage::cpuPercentSince(const ProcessUsage& before) const {
    const double seconds = atSeconds - before.atSeconds;
    return seconds > 0 ? (cpuSeconds - before.cpuSeconds) * 100.0 / seconds : 0;
}

double ProcessUsage::switchesPerSecondSince(const ProcessUsage& before) const {
    const double seconds = atSeconds - before.atSeconds;
    return seconds > 0 ? (contextSwitches - before.contextSwitches) / seconds : 0;
}

} // namespace orvo
