#pragma once

#include <cstdint>

namespace orvo {

// Upper bound of the bytes one extraction writes, whatever the archive declares.
inline constexpr uint64_t kUnzipMaxTotalBytes = 4ULL << 30;

// Extracts every entry of the zip archive at zipPath into destDir, creating destDir and every
// folder an entry needs. '/' and '\' both separate names; an entry whose name is absolute
// (leading separator or drive letter) or holds a ".." part is refused, so nothing is written
// outside destDir. Entries are streamed in chunks; once maxTotalBytes have been written the
// extraction stops. A file whose entry could not be read whole and intact is removed again.
// Returns false for a null or empty argument, an archive that cannot be opened, or when any
// entry was refused or failed; true when every entry was extracted. Thread-safe for distinct
// destinations; does not log.
bool unzipToFolder(const char* destDir, const char* zipPath,
                   uint64_t maxTotalBytes = kUnzipMaxTotalBytes);

} // namespace orvo
