#include "room/channel/media/VideoBitrateTable.h"

#include <algorithm>

namespace orvo {

int videoBitrateKbps(int width, int height, int fps) {
    const int larger = std::max(width, height);
    if (larger <= 200)
        return fps <= 19 ? 128 : 192;
    if (larger <= 320)
        return fps <= 19 ? 256 : 384;
    if (larger <= 640)
        return fps <= 19 ? 384 : 512;
    // The frame rate breaks above 20 here, and the largest sources stop at 1500 before 2048.
    if (larger <= 1280)
        return fps < 15 ? 1024 : fps <= 20 ? 1280 : 1536;
    return fps < 6 ? 768 : fps < 11 ? 1024 : fps < 16 ? 1500 : 2048;
}

} // namespace orvo
