#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>
#include <vector>

namespace orvo {

// An I420 frame of one solid colour, rows padded to 16 bytes with zeros, refilled before
// every delivery because observers and the keystone step may write into the planes.
// Thread: one thread at a time.
class TestPatternFrame {
public:
    TestPatternFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v);

    // The frame, freshly filled; valid until the next call.
    VideoFrame* next();

private:
    const int width_;
    const int height_;
    const uint8_t y_, u_, v_;
    const int yStride_;
    const int chromaStride_;
    std::vector<uint8_t> yPlane_, uPlane_, vPlane_;
    VideoFrame frame_;
};

} // namespace orvo
