#pragma once

#include <cstdint>

namespace orvo {

// What one extraction may write, whatever the archive declares.
struct UnzipLimits {
    uint64_t maxTotalBytes = 4ULL << 30;
    uint64_t maxEntries = 65536;
    // An entry may grow to this many times its compressed size, or to minEntryAllowance when
    // that is more (small texts compress well without being a bomb).
    uint64_t maxRatio = 200;
    uint64_t minEntryAllowance = 16 << 20;
};

// Extracts every entry of the zip archive at zipPath into destDir, creating destDir and every
// folder an entry needs. '/' and '\' both separate names; an entry whose name is absolute
// (leading separator or drive letter) or holds a ".." part is refused, so nothing is written
// outside destDir. No link inside destDir is followed: a link standing where a folder of an
// entry should be refuses the entry, one standing at an entry's file name is replaced by the
// file. Entries are streamed in chunks; a file whose entry could not be read whole and intact
// is removed again. When a bound of limits is reached the extraction stops and removes every
// file and folder it created. Returns false for a null or empty argument, an archive that
// cannot be opened, a bound reached, or when any entry was refused or failed; true when every
// entry was extracted. Thread-safe for distinct destinations; does not log.
bool unzipToFolder(const char* destDir, const char* zipPath, const UnzipLimits& limits = {});

} // namespace orvo
