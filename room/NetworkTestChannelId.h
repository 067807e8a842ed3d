#pragma once

#include <string>

namespace orvo {

// The id of a network-test channel: a fresh version-4 GUID text (lower-case hexadecimal,
// 8-4-4-4-12), ":" and "serverMediaNetDect". The GUID alone is the user id it joins with.
// Pure and thread-safe.
inline constexpr char kNetworkTestRoomSuffix[] = ":serverMediaNetDect";

// A new id for every test.
std::string makeNetworkTestChannelId();
// Whether the id has exactly that form.
bool isNetworkTestChannelId(const std::string& channelId);
// The GUID part of a network-test channel id; empty for any other id.
std::string networkTestUserId(const std::string& channelId);

} // namespace orvo
