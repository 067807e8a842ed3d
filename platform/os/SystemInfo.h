#pragma once

#include <string>

namespace orvo::os {

// Facts about this machine and process, read in one place. All functions are thread-safe.

// Full path of the shared object (or executable) that holds the given address; empty when
// unknown.
std::string modulePathOf(const void* address);
// Load address of the shared object (or executable) that holds the given address; null when
// unknown.
void* moduleBaseOf(const void* address);
// The system temp folder with a trailing '/'.
std::string tempDirectory();
// A random version-4 GUID as 36 lower-case characters, for example
// "1b4e28ba-2fa1-41d2-883f-0016d3cca427".
std::string createGuid();
// The kernel version as "%d.%d.%d".
std::string osVersion();
// "Linux".
std::string osName();
// "x86", "x86_64", "ia64", "arm64" or empty.
std::string architecture();
// The processor's model name, or empty.
std::string processorName();
int processorCount();
// Percent of one processor used by this process since the previous call (the first call
// measures from process start); 0 to 100 * processorCount().
double processCpuUsage();
// CPU time (user and system) that this process has used, in seconds.
double processCpuSeconds();
// The monotonic clock in seconds.
double monotonicSeconds();

} // namespace orvo::os
