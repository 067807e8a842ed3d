#include "common/BoundedText.h"

#include "common/TextEncoding.h"

#include <cstring>

namespace orvo {

void copyBoundedText(char* out, size_t size, const std::string& text) {
    if (!out || size == 0)
        return;
    const size_t length = utf8PrefixLength(text.c_str(), size - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

} // namespace orvo
