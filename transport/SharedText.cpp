/*
 * Gives a failed allocation the same null as empty input, so callers have one result to test.
 */
#include "transport/SharedText.h"

#include <new>

namespace orvo {

SharedText shareCopy(const void* bytes, size_t size) {
    if (!bytes || size == 0)
        return nullptr;
    try {
        return std::make_shared<const std::string>(static_cast<const char*>(bytes), size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace orvo
