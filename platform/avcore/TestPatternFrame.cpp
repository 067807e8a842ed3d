/*
 * Fills three planes with constant bytes and hands out one VideoFrame that points into them. The
 * sizes are fixed at construction, so next() rewrites the same memory each time.
 */
#include "platform/avcore/TestPatternFrame.h"

#include <algorithm>
#include <cstring>

namespace orvo {

namespace {

// Rounds up to a multiple of 16: 16 stays 16 and 17 becomes 32.
int paddedStride(int width) {
    return (width + 15) / 16 * 16;
}

void fillPlane(std::vector<uint8_t>& plane, int stride, int width, int rows, uint8_t value) {
    // Clears the row padding too, which the loop below does not reach.
    std::fill(plane.begin(), plane.end(), 0);
    for (int row = 0; row < rows; ++row)
        std::memset(plane.data() + static_cast<size_t>(row) * stride, value, width);
}

} // namespace

// Chroma sizes round up, so a width of 5 gets 3 chroma columns. The strides must be initialised
// before the planes that are sized from them.
TestPatternFrame::TestPatternFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v)
    : width_(std::max(2, width)), height_(std::max(2, height)), y_(y), u_(u), v_(v),
      yStride_(paddedStride(width_)), chromaStride_(paddedStride((width_ + 1) / 2)),
      yPlane_(static_cast<size_t>(yStride_) * height_),
      uPlane_(static_cast<size_t>(chromaStride_) * ((height_ + 1) / 2)),
      vPlane_(uPlane_.size()) {}

VideoFrame* TestPatternFrame::next() {
    const int chromaWidth = (width_ + 1) / 2;
    const int chromaRows = (height_ + 1) / 2;
    fillPlane(yPlane_, yStride_, width_, height_, y_);
    fillPlane(uPlane_, chromaStride_, chromaWidth, chromaRows, u_);
    fillPlane(vPlane_, chromaStride_, chromaWidth, chromaRows, v_);
    frame_ = VideoFrame{};
    frame_.width = width_;
    frame_.height = height_;
    frame_.yStride = yStride_;
    frame_.uStride = chromaStride_;
    frame_.vStride = chromaStride_;
    frame_.yBuffer = yPlane_.data();
    frame_.uBuffer = uPlane_.data();
    frame_.vBuffer = vPlane_.data();
    return &frame_;
}

} // namespace orvo
