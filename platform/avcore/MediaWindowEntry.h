#pragma once

#include "include/OrvoBase.h"

namespace orvo {

// One capturable window as the media engine lists it (IMediaEngine::getValidWindowList).
struct MediaWindowEntry {
    WindowId windowId = 0;
    char title[1024] = {};
};

} // namespace orvo
