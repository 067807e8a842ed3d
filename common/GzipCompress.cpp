/*
 * Compresses a whole string in a single deflate call, into a buffer sized beforehand for the worst
 * case.
 */
#include "common/GzipCompress.h"

#include <climits>
#include <zlib.h>

namespace orvo {

namespace {
constexpr int kGzipWindowBits = 15 + 16;  // 32 KiB window with the gzip header and trailer
constexpr int kMemoryLevel = 8;
} // namespace

int gzipCompress(const std::string& in, std::string& out) {
    if (in.empty())
        return -1;
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return -1;

    // deflateBound covers the gzip wrapper too, so one finishing call always completes.
    const uLong bound = deflateBound(&stream, static_cast<uLong>(in.size()));
    // avail_out is a uInt, so a larger bound would be cut short by the cast below. The bound is
    // never smaller than the input, so this check covers avail_in as well.
    if (bound > UINT_MAX) {
        deflateEnd(&stream);
        return -1;
    }
    std::string compressed(bound, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_out = static_cast<uInt>(compressed.size());
    const int result = deflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    // deflateEnd stands first so that the stream's memory is released even when deflate failed.
    if (deflateEnd(&stream) != Z_OK || result != Z_STREAM_END)
        return -1;
    compressed.resize(produced);
    // out changes only here, after success, and in is no longer needed by then.
    out.swap(compressed);
    return 0;
}

} // namespace orvo
