#pragma once

#include <chrono>

// How long the demo waits for each step before it gives up and says so.
namespace demo {

using std::chrono::seconds;

// The join and the other user's arrival each get --timeout seconds.
inline constexpr int kDefaultTimeoutSeconds = 10;
inline constexpr int kMaxTimeoutSeconds = 600;
inline constexpr seconds kLeaveDeadline{5};
inline constexpr seconds kServerStartDeadline{5};
inline constexpr seconds kProcessStopDeadline{5};
inline constexpr int kMaxStaySeconds = 3600;

} // namespace demo
