#pragma once

#include "include/OrvoBase.h"

#include <cstddef>
#include <cstdint>

namespace orvo {

// What IMediaEngine::startScreenCapture captures: a binary record the channel fills and the
// media engine reads at these offsets, so the order of the flags differs from the
// application's parameter record on purpose. The source id holds a window id whole, so it is
// as wide as WindowId (pointer-sized); the other fields follow it.
struct ScreenCaptureConfig {
    WindowId sourceId = 0;   // display id or window id
    int32_t sourceKind = 0;  // kDisplay or kWindow
    // The region of a display capture, as the application's record holds it (x, y, width,
    // height); a window capture leaves what the last display capture wrote.
    uint8_t displayOptions[16] = {};
    uint8_t active = 0;
    uint8_t flag1 = 0;  // the application's windowFocus
    uint8_t flag0 = 0;  // the application's captureMouseCursor
    int32_t value0 = 5;  // frames per second

    static constexpr int32_t kDisplay = 0;
    static constexpr int32_t kWindow = 1;
};

namespace screen_capture_layout {
constexpr size_t kIdBytes = sizeof(WindowId);
} // namespace screen_capture_layout

static_assert(offsetof(ScreenCaptureConfig, sourceKind) == screen_capture_layout::kIdBytes,
              "record layout");
static_assert(offsetof(ScreenCaptureConfig, displayOptions) ==
                  screen_capture_layout::kIdBytes + 4,
              "record layout");
static_assert(offsetof(ScreenCaptureConfig, active) == screen_capture_layout::kIdBytes + 20,
              "record layout");
static_assert(offsetof(ScreenCaptureConfig, flag0) == screen_capture_layout::kIdBytes + 22,
              "record layout");
static_assert(offsetof(ScreenCaptureConfig, value0) == screen_capture_layout::kIdBytes + 24,
              "record layout");
static_assert(sizeof(ScreenCaptureConfig) == (screen_capture_layout::kIdBytes == 8 ? 40 : 32),
              "record layout");

} // namespace orvo
