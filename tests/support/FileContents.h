#pragma once

#include <string>

namespace orvo {

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
// Creates or truncates the file with the given bytes; false when that fails.
bool writeFile(const std::string& path, const std::string& bytes);

} // namespace orvo
