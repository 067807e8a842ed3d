#pragma once

#include <string>

namespace orvo {

// Texts inside the system are UTF-8; this is the one place where a text is turned into the
// encoding of the console and the log file. On Linux that encoding is UTF-8, so the text stays
// as it is. The result ends at the first NUL. Thread-safe.
std::string convertUtf8ToAnsi(const char* text);

} // namespace orvo
