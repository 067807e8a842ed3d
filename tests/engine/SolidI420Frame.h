#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>
#include <vector>

namespace orvo {

// An I420 frame of one colour whose planes the test owns. rowPadding widens every luma row by
// that many bytes and every chroma row by half of it, as capture buffers have. Not copied: the
// frame points into the planes.
struct SolidI420Frame {
    SolidI420Frame(int width, int height, uint8_t yValue, uint8_t uValue, uint8_t vValue,
                   int rotation = 0, int rowPadding = 0) {
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        frame.width = width;
        frame.height = height;
        frame.yStride = width + rowPadding;
        frame.uStride = chromaWidth + rowPadding / 2;
        frame.vStride = frame.uStride;
        y.assign(static_cast<size_t>(frame.yStride) * height, yValue);
        u.assign(static_cast<size_t>(frame.uStride) * chromaHeight, uValue);
        v.assign(u.size(), vValue);
        frame.yBuffer = y.data();
        frame.uBuffer = u.data();
        frame.vBuffer = v.data();
        frame.rotation = rotation;
    }
    SolidI420Frame(const SolidI420Frame&) = delete;
    SolidI420Frame& operator=(const SolidI420Frame&) = delete;

    std::vector<uint8_t> y, u, v;
    VideoFrame frame;
};

} // namespace orvo
