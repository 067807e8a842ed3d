/*
 * Translates media types to the server's names and back through one shared table, so an added row
 * works in both directions; audio has no row because it is the fallback, as when type 9 gives
 * "audio".
 */
#include "room/channel/messages/MediaTypeNames.h"

#include "include/OrvoBase.h"

namespace orvo {
namespace {

struct NamedType {
    int type;
    const char* name;
};

constexpr NamedType kNamedTypes[] = {
    {kMediaTypeVideo, "video"},
    {kMediaTypeMedia, "media"},
    {kMediaTypeFile, "file"},
    {kMediaTypeScreen, "screen"},
};

} // namespace

std::string mediaTypeName(int mediaType) {
    for (const NamedType& named : kNamedTypes)
        if (named.type == mediaType)
            return named.name;
    return "audio";
}

int mediaTypeFromName(const std::string& name) {
    for (const NamedType& named : kNamedTypes)
        if (name == named.name)
            return named.type;
    return kMediaTypeAudio;
}

} // namespace orvo
