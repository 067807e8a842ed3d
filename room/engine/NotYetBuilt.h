#pragma once

namespace orvo {

// The answer of the engine operations that are declared but not built yet.
inline constexpr int kNotYetBuilt = -1;

} // namespace orvo
