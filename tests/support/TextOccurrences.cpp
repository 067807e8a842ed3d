/*
 * Resumes the search one character past each match's start, so "aa" counts twice in "aaa".
 */
#include "tests/support/TextOccurrences.h"

namespace orvo {

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace orvo
