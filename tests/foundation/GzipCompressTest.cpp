#include "common/GzipCompress.h"
#include "tests/support/FileContents.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <zlib.h>

using namespace orvo;

namespace {

// Inflates one gzip member with zlib; false when the data is not a complete gzip stream.
bool gunzip(const std::string& in, std::string& out) {
    z_stream stream{};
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
    return result == Z_STREAM_END && stream.avail_in == 0;
}

} // namespace

TEST(GzipCompressTest, EmptyInputFailsAndLeavesOutputAlone) {
    std::string out = "kept";
    EXPECT_EQ(gzipCompress("", out), -1);
    EXPECT_EQ(out, "kept");
}

TEST(GzipCompressTest, RoundTripsThroughInflate) {
    const std::string records = R"([{"logts":"1","level":2,"log":"hello"}])";
    // Incompressible input larger than 64 KiB: a fixed 65535-byte output would lose it.
    const std::string inputs[] = {"x", records, std::string(200000, 'a'), randomBytes(300000)};
    for (const auto& input : inputs) {
        std::string out = "old";
        ASSERT_EQ(gzipCompress(input, out), 0) << input.size();
        ASSERT_GE(out.size(), 18u);
        EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x1F);
        EXPECT_EQ(static_cast<unsigned char>(out[1]), 0x8B);
        std::string restored;
        ASSERT_TRUE(gunzip(out, restored));
        EXPECT_EQ(restored, input);
    }
}

TEST(GzipCompressTest, GzipToolRestoresTheBytes) {
    const ScratchFolder folder("orvo_gzip");
    const std::string input = randomBytes(100000) + std::string(50000, 'q');
    std::string out;
    ASSERT_EQ(gzipCompress(input, out), 0);
    ASSERT_TRUE(writeFile(folder.file("data.gz"), out));
    const std::string command = "gzip -dc '" + folder.file("data.gz") + "' > '" + folder.file("data") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(folder.file("data")), input);
}
