#pragma once

namespace orvo {

// The stand-in media engine's thread lives as long as its process-wide script, by design
// (platform/avcore/MediaEngineScript), so it outlives any engine; every other thread of a
// member goes with its release.
inline constexpr char kMediaStandInThread[] = "avcore_media";

} // namespace orvo
