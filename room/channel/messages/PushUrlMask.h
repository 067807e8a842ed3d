#pragma once

#include <string>

namespace orvo {

// A CDN push address as it may appear in a log line. Publishing addresses carry their stream
// key in the path or the query, so only the scheme, host and port stay readable: the user
// part before '@', every path segment, every query value (its name stays) and the fragment are
// each masked as the app id is (maskAppId); separators and empty parts stay as they are. An
// address without "scheme://" is masked whole. Pure and thread-safe.
std::string maskPushUrl(const std::string& url);

} // namespace orvo
