#pragma once

#include <chrono>

// How long the demo waits for each step before it gives up and says so.
namespace demo {

using std::chrono::seconds;

inline constexpr seconds kJoinDeadline{10};
inline constexpr seconds kPeerDeadline{10};
inline constexpr seconds kLeaveDeadline{5};
inline constexpr seconds kServerStartDeadline{5};
inline constexpr seconds kProcessStopDeadline{5};
inline constexpr int kMaxStaySeconds = 3600;

} // namespace demo
