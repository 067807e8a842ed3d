/*
 * Builds a per-user folder path, creates the folder if needed and returns the path only after
 * checking what is really there.
 */
#include "room/PrivateTempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace orvo {

std::string preparePrivateTempFolder(const std::string& systemTempFolder) {
    if (systemTempFolder.empty())
        return {};
    std::string folder = systemTempFolder;
    if (folder.back() != '/')
        folder += '/';
    // "/tmp" and user id 1000 give "/tmp/orvo-1000".
    folder += "orvo-" + std::to_string(getuid());

    ::mkdir(folder.c_str(), 0700);  // an existing folder is checked below like a new one
    struct stat status {};
    // lstat does not follow a symbolic link, so a link to a directory fails S_ISDIR.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != getuid() || (status.st_mode & 077) != 0)
        return {};
    return folder;
}

} // namespace orvo
