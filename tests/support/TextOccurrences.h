#pragma once

#include <cstddef>
#include <string>

namespace orvo {

// How often `part` occurs in `text`, overlapping occurrences counted too.
size_t occurrences(const std::string& text, const std::string& part);

} // namespace orvo
