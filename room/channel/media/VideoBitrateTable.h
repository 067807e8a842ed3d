#pragma once

namespace orvo {

// The video bandwidth cap in kbps of a source of this size and frame rate: by the larger side
// (up to 200, 320, 640, 1280 or beyond) and the frame rate; zeros (an unknown format) give 128.
// Pure and thread-safe.
int videoBitrateKbps(int width, int height, int fps);

} // namespace orvo
