#pragma once

#include <string>

namespace orvo {

// Inflates one gzip member with zlib; false when the data is not one complete gzip stream.
bool gunzip(const std::string& in, std::string& out);

} // namespace orvo
