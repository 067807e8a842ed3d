#pragma once

#include <string>

namespace orvo {

// The SDP with the video section's bandwidth set to kbps: its first "b=AS:" line gets the new
// value, or, without one, a "b=AS:" line follows the section's "c=" line (the "m=video" line when
// the section has none). The new line ends as the line before it does (the text's first line
// ending when that one has none); other sections, audio's "b=AS" included, are left alone. An
// SDP without a video section comes back unchanged. Pure and thread-safe.
std::string setSdpBandwidth(const std::string& sdp, int kbps);

} // namespace orvo
