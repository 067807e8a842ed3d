/*
 * Copies text into a fixed-size buffer; the string overload forwards to the C text one.
 */
#include "common/BoundedText.h"

#include "common/TextEncoding.h"

#include <cstring>

namespace orvo {

void copyBoundedText(char* out, size_t size, const std::string& text) {
    copyBoundedText(out, size, text.c_str());
}

void copyBoundedText(char* out, size_t size, const char* text) {
    if (!out || size == 0)
        return;
    // One byte is kept for the terminator, so a size of 1 gives an empty text.
    const size_t length = utf8PrefixLength(text, size - 1);
    if (length)
        std::memcpy(out, text, length);
    out[length] = '\0';
}

} // namespace orvo
