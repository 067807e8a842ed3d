#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace orvo {

// Copies at most size - 1 bytes of text (up to its first NUL) into out and terminates it; a cut
// backs up to a whole UTF-8 character, so the copy stays valid UTF-8. A null out is skipped.
// Thread: any.
void copyBoundedText(char* out, size_t size, const std::string& text);
// The same for a C text; a null text copies as empty.
void copyBoundedText(char* out, size_t size, const char* text);

// The text of a fixed-size field up to its first NUL, never past the array: a field that fills
// its array has no NUL. Thread: any.
template <size_t N>
std::string boundedTextOf(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

} // namespace orvo
