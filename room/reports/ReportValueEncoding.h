#pragma once

#include <string>

namespace orvo {

// The report services read their bodies as key=value pairs joined by '&', and the channel
// inserts its values unencoded. A value holding '&' or '=' could add or override a pair, so
// such a value is percent-encoded ('%', '&', '=' and '+' become %25, %26, %3D, %2B), which a
// form decoder turns back into exactly the value; every other value goes in unchanged.
// Pure and thread-safe.
std::string encodeReportValue(const std::string& value);

} // namespace orvo
