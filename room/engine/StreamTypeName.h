#pragma once

namespace orvo {

// The MediaType of a stream kind's name: "video" 3, "media" 4, "file" 5, "screen" 6, any other
// name (null included) 1. Thread: any.
int streamTypeFromName(const char* name);

} // namespace orvo
