/*
 * Checks gzip compression by restoring the result, once with an in-process helper and once with
 * the gzip tool, so that the output is held to the format and not just to its own reader. Empty
 * input must fail without touching the output.
 */
#include "common/GzipCompress.h"
#include "tests/support/FileContents.h"
#include "tests/support/Gunzip.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace orvo;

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
        // The old text must be replaced, not appended to: left in front, it would break the two
        // byte checks below.
        std::string out = "old";
        ASSERT_EQ(gzipCompress(input, out), 0) << input.size();
        // A gzip header takes at least 10 bytes and the trailer 8, hence the least size of 18.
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
