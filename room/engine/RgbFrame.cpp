/*
 * Turns an I420 picture into packed four-byte pixels that stand upright. convert2rgb checks planes
 * and sizes, trims odd sides, rotates into a scratch buffer when an angle is set, and then
 * converts into memory the returned object owns. The rotation comes first, and the conversion
 * reads whichever planes the local pointers name by then.
 */
#include "room/engine/RgbFrame.h"

#include <libyuv/convert_argb.h>
#include <libyuv/rotate.h>

#include <vector>

namespace orvo {

namespace {

libyuv::RotationMode rotationOf(int degrees) {
    switch (degrees) {
    case 90:
        return libyuv::kRotate90;
    case 180:
        return libyuv::kRotate180;
    case 270:
        return libyuv::kRotate270;
    default:
        return libyuv::kRotate0;
    }
}

} // namespace

std::unique_ptr<RgbFrame> RgbFrame::convert2rgb(const VideoFrame* frame) {
    if (!frame || !frame->yBuffer || !frame->uBuffer || !frame->vBuffer)
        return nullptr;
    if (frame->width < 2 || frame->height < 2 || frame->width > kMaxSide ||
        frame->height > kMaxSide)
        return nullptr;
    // A chroma row holds half a row of the even width: shorter rows would have the conversion
    // read past the planes.
    if (frame->yStride < frame->width || frame->uStride < frame->width / 2 ||
        frame->vStride < frame->width / 2)
        return nullptr;
    // Clearing the lowest bit drops the last column or row of an odd side: 641 by 481 is converted
    // as 640 by 480, which keeps the halved chroma sizes exact.
    const size_t width = static_cast<size_t>(frame->width) & ~size_t{1};
    const size_t height = static_cast<size_t>(frame->height) & ~size_t{1};
    const libyuv::RotationMode rotation = rotationOf(frame->rotation);
    const bool upright = rotation == libyuv::kRotate0 || rotation == libyuv::kRotate180;
    // A quarter turn swaps the sides: 640 by 480 at 90 degrees comes out as 480 by 640.
    const size_t outWidth = upright ? width : height;
    const size_t outHeight = upright ? height : width;

    const uint8_t* y = frame->yBuffer;
    const uint8_t* u = frame->uBuffer;
    const uint8_t* v = frame->vBuffer;
    int yStride = frame->yStride;
    int uStride = frame->uStride;
    int vStride = frame->vStride;
    std::vector<uint8_t> rotated;
    if (rotation != libyuv::kRotate0) {
        const size_t lumaBytes = outWidth * outHeight;
        // One block holds all three planes. For 480 by 640, Y takes 307200 bytes, U starts at
        // 307200 and V at 384000, 460800 bytes in all.
        rotated.assign(lumaBytes * 3 / 2, 0);
        uint8_t* rotatedY = rotated.data();
        uint8_t* rotatedU = rotatedY + lumaBytes;
        uint8_t* rotatedV = rotatedU + lumaBytes / 4;
        const int rotatedStride = static_cast<int>(outWidth);
        // I420Rotate takes the size before the turn, while the target strides follow outWidth, the
        // width after it.
        if (libyuv::I420Rotate(y, yStride, u, uStride, v, vStride, rotatedY, rotatedStride,
                               rotatedU, rotatedStride / 2, rotatedV, rotatedStride / 2,
                               static_cast<int>(width), static_cast<int>(height), rotation) != 0)
            return nullptr;
        y = rotatedY;
        u = rotatedU;
        v = rotatedV;
        yStride = rotatedStride;
        uStride = rotatedStride / 2;
        vStride = rotatedStride / 2;
    }

    std::unique_ptr<RgbFrame> rgb(new RgbFrame());
    rgb->pixels_.reset(new uint8_t[outWidth * outHeight * 4]);
    const int rgbStride = static_cast<int>(outWidth * 4);
    if (libyuv::I420ToABGR(y, yStride, u, uStride, v, vStride, rgb->pixels_.get(), rgbStride,
                           static_cast<int>(outWidth), static_cast<int>(outHeight)) != 0)
        return nullptr;
    rgb->frame_.width = static_cast<int32_t>(outWidth);
    rgb->frame_.height = static_cast<int32_t>(outHeight);
    rgb->frame_.yStride = rgbStride;
    // frame_ only borrows the pixels, so this pointer is good as long as the RgbFrame lives.
    rgb->frame_.yBuffer = rgb->pixels_.get();
    return rgb;
}

} // namespace orvo
