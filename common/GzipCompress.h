#pragma once

#include <string>

namespace orvo {

// Compresses in into one gzip member (deflate, default level, 32 KiB window). Returns 0 with
// out replaced by the compressed bytes; -1 for an empty input or a compressor error, leaving out
// unchanged. The output is sized for the whole input, so no input is ever left behind.
// Thread-safe.
int gzipCompress(const std::string& in, std::string& out);

} // namespace orvo
