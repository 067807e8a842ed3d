#pragma once

#include <cstddef>
#include <string>

namespace orvo {

// Texts inside the system are UTF-8; this turns one into the encoding of the file names, the
// console and the log file. On Linux that encoding is UTF-8, so the text stays as it is (which
// is why the log manager writes its messages without this copy). The result ends at the first
// NUL. Thread-safe.
std::string convertUtf8ToAnsi(const char* text);

// The length of the longest prefix of text (up to its NUL) that holds at most maxBytes bytes
// and does not end inside a UTF-8 sequence, so a text cut there stays valid UTF-8. Bytes that
// are not valid UTF-8 anyway count as single characters. A null text gives 0. Thread-safe.
size_t utf8PrefixLength(const char* text, size_t maxBytes);

} // namespace orvo
