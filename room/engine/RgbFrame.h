#pragma once

#include "include/OrvoRecords.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvo {

// The packed RGB form of an I420 frame (4 bytes a pixel, R, G, B, A in memory, libyuv's ABGR):
// width and height even, rotated upright, yStride = width * 4, the other plane fields 0.
// Thread: any; an object belongs to the thread that made it.
class RgbFrame {
public:
    // The widest and tallest frame converted: larger ones are refused, so sizes stay far from
    // what the buffer arithmetic and libyuv's int parameters can hold.
    static constexpr int kMaxSide = 16384;

    // Null for a missing frame or plane, a Y row shorter than the width or a chroma row shorter
    // than half of it, a side below 2 or above kMaxSide. A rotation other than 90, 180 or 270
    // counts as 0.
    static std::unique_ptr<RgbFrame> convert2rgb(const VideoFrame* frame);

    const VideoFrame* frame() const { return &frame_; }

private:
    RgbFrame() = default;

    VideoFrame frame_;
    std::unique_ptr<uint8_t[]> pixels_;  // every byte written by the conversion
};

} // namespace orvo
