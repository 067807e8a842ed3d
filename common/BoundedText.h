#pragma once

#include <cstddef>
#include <string>

namespace orvo {

// Copies at most size - 1 bytes of text into out and terminates it; a null out is skipped.
// Thread: any.
void copyBoundedText(char* out, size_t size, const std::string& text);

} // namespace orvo
