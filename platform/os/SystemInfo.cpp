/*
 * Answers questions about the host and this process from the dynamic loader, uname, sysconf, /proc
 * and the system clocks. Most lookups are stateless and fall back to an empty string, null or a
 * usable default when the source gives nothing. State is kept in two places: the GUID engine
 * behind its mutex, and one process-wide meter in processCpuUsage(), whose readings come back
 * through monotonicSeconds() and processCpuSeconds().
 */
#include "platform/os/SystemInfo.h"

#include "platform/os/ProcessCpuMeter.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <climits>
#include <mutex>
#include <random>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace orvo::os {

std::string modulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    // The loader's name may be relative or a symbolic link; if it can't be resolved, it is
    // returned as it stands.
    if (realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

void* moduleBaseOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0)
        return nullptr;
    return info.dli_fbase;
}

std::string tempDirectory() {
    std::string dir = "/tmp";
    // An empty TMPDIR counts as unset, so dir has at least one character when back() reads it.
    if (const char* env = std::getenv("TMPDIR"); env && *env)
        dir = env;
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

std::string createGuid() {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    uint64_t high, low;
    {
        // Drawing changes the engine's state, so both halves are taken under the lock; formatting
        // needs only the local copies.
        std::lock_guard<std::mutex> lock(mutex);
        high = engine();
        low = engine();
    }
    // The third group keeps its low 12 bits, so abcd becomes 4bcd; the fourth group then starts
    // with 8, 9, a or b.
    high = (high & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;  // version 4
    low = (low & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;    // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%04x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                  static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

std::string osVersion() {
    utsname name{};
    if (uname(&name) != 0)
        return {};
    int major = 0, minor = 0, build = 0;
    // Parsing stops at the first mismatch and leaves the zeros: "6.8.0-45-generic" gives 6.8.0,
    // and "6.8" also gives 6.8.0.
    std::sscanf(name.release, "%d.%d.%d", &major, &minor, &build);
    char text[48];
    std::snprintf(text, sizeof(text), "%d.%d.%d", major, minor, build);
    return text;
}

std::string osName() {
    return "Linux";
}

std::string architecture() {
    utsname name{};
    if (uname(&name) != 0)
        return {};
    const std::string machine = name.machine;
    if (machine == "x86_64" || machine == "amd64")
        return "x86_64";
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686")
        return "x86";
    if (machine == "ia64")
        return "ia64";
    if (machine == "aarch64" || machine == "arm64")
        return "arm64";
    return {};
}

std::string processorName() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) != 0)
            continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Skips the padding after the colon; a line with no value gives an empty name instead of
        // an out-of-range substr.
        const auto start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

int processorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count > 0)
        return static_cast<int>(count);
    // The fallback hint may be 0; returning at least 1 keeps the meter's upper limit at 100 or
    // more.
    const unsigned hint = std::thread::hardware_concurrency();
    return hint > 0 ? static_cast<int>(hint) : 1;
}

namespace {

double secondsOf(const timeval& value) {
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

double processStartSeconds() {
    // /proc/self/stat after the command name: field 3 is the state, field 22 the start time in
    // clock ticks after boot.
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may itself hold spaces or brackets, so counting starts after the last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return monotonicSeconds();
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Discards fields 3 to 21, so the next read yields field 22.
    for (int index = 3; index < 22 && fields >> field; ++index) {
    }
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks))
        return monotonicSeconds();
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double sinceBoot = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) / 1e9;
    const double started = static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    // Moves the start time from the boot clock, which counts suspended time, to the monotonic
    // clock by way of the process's age. With 100 ticks a second, 5000 ticks is 50 s; at 80 s
    // since boot the age is 30 s, so a monotonic 70 gives 40.
    return monotonicSeconds() - (sinceBoot - started);
}

} // namespace

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double processCpuSeconds() {
    rusage usage{};
    // RUSAGE_SELF sums the threads of the process, so this can grow faster than wall time.
    getrusage(RUSAGE_SELF, &usage);
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

double processCpuUsage() {
    // Built once, on the first call, with zero CPU time at process start, so that call reports the
    // average over the process's life so far.
    static ProcessCpuMeter meter(processStartSeconds(), 0);
    return meter.measure();
}

} // namespace orvo::os
