/*
 * Maps a stream kind's name to its media type by exact, case-sensitive comparison, so "Video"
 * falls through to kMediaTypeAudio just as an unknown name does.
 */
#include "room/engine/StreamTypeName.h"

#include "include/OrvoBase.h"

#include <cstring>

namespace orvo {

int streamTypeFromName(const char* name) {
    if (!name)
        return kMediaTypeAudio;
    if (std::strcmp(name, "video") == 0)
        return kMediaTypeVideo;
    if (std::strcmp(name, "media") == 0)
        return kMediaTypeMedia;
    if (std::strcmp(name, "file") == 0)
        return kMediaTypeFile;
    if (std::strcmp(name, "screen") == 0)
        return kMediaTypeScreen;
    return kMediaTypeAudio;
}

} // namespace orvo
