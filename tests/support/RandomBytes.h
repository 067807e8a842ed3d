#pragma once

#include <cstddef>
#include <string>

namespace orvo {

// size pseudo-random bytes, the same for the same seed: incompressible test data.
std::string randomBytes(size_t size, unsigned seed = 7);

} // namespace orvo
