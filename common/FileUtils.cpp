/*
 * Creates folder chains and finds the library's own location and the temp folder. The lookups ask
 * the os helpers and write to out only once they have a result.
 */
#include "common/FileUtils.h"

#include "platform/os/SystemInfo.h"

#include <cerrno>
#include <sys/stat.h>

namespace orvo {

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

int makeDirectories(const char* path, mode_t mode) {
    if (!path)
        return 0;
    std::string copy = path;
    // Starts at 1 so that a leading '/' does not yield an empty prefix. For "/a/b" the loop makes
    // "/a" and the mkdir after it makes "/a/b".
    for (size_t at = 1; at < copy.size(); ++at) {
        if (!isSeparator(copy[at]))
            continue;
        copy[at] = '/';
        // EEXIST: another thread made it meanwhile.
        const std::string prefix = copy.substr(0, at);
        if (!isDirectory(prefix) && mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST)
            return -1;
    }
    return mkdir(copy.c_str(), mode) == 0 ? 0 : -1;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void* getModuleBase() {
    // The function's own address serves as an address that is certain to lie inside this module.
    return os::moduleBaseOf(reinterpret_cast<const void*>(&getModuleBase));
}

int getModuleDirectory(std::string& out) {
    const std::string path = os::modulePathOf(reinterpret_cast<const void*>(&getModuleDirectory));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return -1;
    out = path.substr(0, slash);
    return 0;
}

int getTempDirectory(std::string& out) {
    const std::string dir = os::tempDirectory();
    if (dir.empty())
        return -1;
    out = dir;
    return 0;
}

} // namespace orvo
