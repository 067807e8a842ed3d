#pragma once

#include <string>
#include <vector>

namespace orvo {

// One entry of a test archive: the name is stored exactly as given (a name ending in a
// separator is a folder entry), the data deflated.
struct ZipEntry {
    std::string name;
    std::string data;
};

// Writes a zip archive holding the entries in the given order; false when that fails.
bool writeZipArchive(const std::string& zipPath, const std::vector<ZipEntry>& entries);

} // namespace orvo
