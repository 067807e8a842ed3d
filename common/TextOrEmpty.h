#pragma once

#include <string>

namespace orvo {

// A null text from the application or the media engine counts as empty. Thread: any.
inline std::string textOrEmpty(const char* text) {
    return text ? text : "";
}

} // namespace orvo
