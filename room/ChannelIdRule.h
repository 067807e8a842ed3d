#pragma once

#include <string>

namespace orvo {

// The channel id rule of the engine and of the join: "^[A-Za-z0-9]{1,64}$", ASCII only (bytes
// of other scripts never match whatever the locale). Pure and thread-safe.
inline constexpr size_t kMaxChannelIdLength = 64;
bool isValidChannelId(const std::string& channelId);

} // namespace orvo
