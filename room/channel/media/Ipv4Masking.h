#pragma once

#include <string>

namespace orvo {

// What an offer or a candidate may tell the servers of the local network: every dotted group of
// four numbers becomes "0.0.0.0", scanning left to right without overlaps (the same result as
// replacing each match of "(\d+\.){3}\d+"), so "1.2.3.4.5" becomes "0.0.0.0.5"; IPv6 addresses
// and everything else stay as they are. Pure and thread-safe.
std::string maskIpv4Addresses(const std::string& text);

} // namespace orvo
