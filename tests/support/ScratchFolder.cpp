/*
 * Makes a uniquely named temp folder on construction and removes it with its contents on
 * destruction; an empty path_ means there is nothing to remove.
 */
#include "tests/support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace orvo {

ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / (prefix + "_XXXXXX")).string();
    if (error)
        return;
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()))
        path_ = buffer.data();
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::string ScratchFolder::file(const std::string& name) const {
    return path_ + "/" + name;
}

} // namespace orvo
