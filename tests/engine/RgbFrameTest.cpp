/*
 * Checks how RgbFrame::convert2rgb turns planar I420 pictures into packed four-byte pixels.
 * SolidI420Frame supplies the source and owns its planes, so it has to stay alive during the call.
 * One test reads size, layout and colour from the result; the other spoils a good frame one field
 * at a time and expects null.
 */
#include "room/engine/RgbFrame.h"
#include "tests/engine/SolidI420Frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvo {
namespace {

// The stand-in's BT.601 red and a mid grey come out as R, G, B, A bytes of every pixel, at the
// even size, turned by the rotation (an unknown rotation counts as none).
TEST(RgbFrameTest, KnownColoursConvertToTheirPixelsAtTheEvenRotatedSize) {
    // Odd sides drop to the even number below before the quarter turn swaps them: 641 x 481
    // becomes 640 x 480, and with rotation 90 it comes out as 480 x 640.
    const struct {
        int width, height, rotation;
        uint8_t y, u, v;
        int outWidth, outHeight;
        uint8_t r, g, b;
    } rows[] = {
        {641, 481, 0, 82, 90, 240, 640, 480, 255, 0, 0},
        {641, 481, 90, 82, 90, 240, 480, 640, 255, 0, 0},
        {320, 240, 180, 82, 90, 240, 320, 240, 255, 0, 0},
        {320, 240, 270, 126, 128, 128, 240, 320, 128, 128, 128},
        {320, 240, 45, 126, 128, 128, 320, 240, 128, 128, 128},
        {2, 2, 0, 126, 128, 128, 2, 2, 128, 128, 128},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.width << "x" << row.height << " r" << row.rotation);
        // Padded rows, as capture buffers have.
        SolidI420Frame planes(row.width, row.height, row.y, row.u, row.v, row.rotation, 16);
        const std::unique_ptr<RgbFrame> rgb = RgbFrame::convert2rgb(&planes.frame);
        ASSERT_TRUE(rgb);
        const VideoFrame& out = *rgb->frame();
        EXPECT_EQ(out.width, row.outWidth);
        EXPECT_EQ(out.height, row.outHeight);
        EXPECT_EQ(out.yStride, row.outWidth * 4);
        EXPECT_EQ(out.uStride, 0);
        EXPECT_EQ(out.uBuffer, nullptr);
        EXPECT_EQ(out.rotation, 0);
        // The first and last pixels show whether the whole picture was filled: at 640 x 480 the
        // last one is pixel 307199, at byte 1228796. The product is taken in size_t.
        for (size_t pixel : {size_t{0}, static_cast<size_t>(out.width) * out.height - 1}) {
            const uint8_t* rgba = out.yBuffer + pixel * 4;
            // Colours may differ by 2 for rounding in the conversion; alpha has to be exactly 255.
            EXPECT_NEAR(rgba[0], row.r, 2);
            EXPECT_NEAR(rgba[1], row.g, 2);
            EXPECT_NEAR(rgba[2], row.b, 2);
            EXPECT_EQ(rgba[3], 255);
        }
    }
}

TEST(RgbFrameTest, FramesThatCannotBeConvertedGiveNull) {
    // At 64 x 48 a chroma row needs 32 bytes, so a stride of 31 in the rows below is one byte
    // short.
    SolidI420Frame planes(64, 48, 82, 90, 240, 0, 16);
    EXPECT_EQ(RgbFrame::convert2rgb(nullptr), nullptr);
    const struct {
        const char* name;
        void (*spoil)(VideoFrame&);
    } rows[] = {
        {"narrow", [](VideoFrame& f) { f.width = 1; }},
        {"flat", [](VideoFrame& f) { f.height = 1; }},
        {"negative", [](VideoFrame& f) { f.height = -48; }},
        {"wider than the cap", [](VideoFrame& f) { f.width = RgbFrame::kMaxSide + 2; }},
        {"taller than the cap", [](VideoFrame& f) { f.height = 1 << 30; }},
        {"no Y plane", [](VideoFrame& f) { f.yBuffer = nullptr; }},
        {"no V plane", [](VideoFrame& f) { f.vBuffer = nullptr; }},
        {"short Y rows", [](VideoFrame& f) { f.yStride = 10; }},
        {"no U stride", [](VideoFrame& f) { f.uStride = 0; }},
        {"short U rows", [](VideoFrame& f) { f.uStride = 31; }},
        {"short V rows", [](VideoFrame& f) { f.vStride = 31; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row keeps one spoiled field from leaking into the next case. Only
        // the pointers are copied; the planes stay shared.
        VideoFrame frame = planes.frame;
        row.spoil(frame);
        EXPECT_EQ(RgbFrame::convert2rgb(&frame), nullptr);
    }
}

} // namespace
} // namespace orvo
