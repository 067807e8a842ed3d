#include "common/BoundedText.h"

#include <algorithm>
#include <cstring>

namespace orvo {

void copyBoundedText(char* out, size_t size, const std::string& text) {
    if (!out || size == 0)
        return;
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

} // namespace orvo
