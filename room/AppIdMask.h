#pragma once

#include <string>

namespace orvo {

// The app id as it may appear in a log line: its middle replaced by "******". Of n bytes,
// min(n, max(4, n - 6)) are hidden; the shown bytes are split between head and tail, the head
// taking the odd one. Ids of 4 bytes or fewer show nothing but the stars. Thread: any.
std::string maskAppId(const std::string& appId);

} // namespace orvo
