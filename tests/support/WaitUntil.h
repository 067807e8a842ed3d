#pragma once

#include <chrono>
#include <functional>

namespace orvo {

// Polls a condition that no event announces, until it holds or the deadline passes.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));

} // namespace orvo
