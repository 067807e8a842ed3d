#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace orvo {

// A message text that is never changed once made, held once by everyone who sends it: the
// queues, the message sessions and their fragments of every peer it goes to.
// Thread: immutable, any thread.
using SharedText = std::shared_ptr<const std::string>;

// A shared copy of `size` bytes at `bytes`; null for no bytes, size 0 or no memory.
SharedText shareCopy(const void* bytes, size_t size);

} // namespace orvo
