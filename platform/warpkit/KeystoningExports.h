#pragma once

#include "include/OrvoExport.h"

namespace orvo {
class IAntiKeystoningMgr;
} // namespace orvo

// The functions the image-geometry library exports. Thread: any.
extern "C" {

// A new keystoning manager, or null.
ORVO_API orvo::IAntiKeystoningMgr* CreateAntiKeystoningMgr();
// Accepts null.
ORVO_API void DeleteAntiKeystoningMgr(orvo::IAntiKeystoningMgr* manager);

}
