/*
 * Inflates in pieces of 16384 bytes until zlib returns something other than Z_OK; for truncated
 * input that is Z_BUF_ERROR, so the loop ends.
 */
#include "tests/support/Gunzip.h"

#include <zlib.h>

namespace orvo {

bool gunzip(const std::string& in, std::string& out) {
    z_stream stream{};
    // 15 is the largest window; adding 16 makes zlib expect a gzip header.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    char chunk[16384];
    int result = Z_OK;
    out.clear();
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof(chunk) - stream.avail_out);
    }
    inflateEnd(&stream);
    // Bytes left after the stream's end make the result false.
    return result == Z_STREAM_END && stream.avail_in == 0;
}

} // namespace orvo
