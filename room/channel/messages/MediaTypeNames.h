#pragma once

#include <string>

namespace orvo {

// The names of the MediaType values in the server's texts: 3 "video", 4 "media", 5 "file",
// 6 "screen"; every other value is "audio" and every other name 1. Pure, any thread.
std::string mediaTypeName(int mediaType);
int mediaTypeFromName(const std::string& name);

} // namespace orvo
