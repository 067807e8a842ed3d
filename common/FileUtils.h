#pragma once

#include <string>

#include <sys/types.h>

namespace orvo {

// Folder and path helpers. All are thread-safe; none logs.

// Creates every missing folder along path ('/' and '\' both separate), then the last one, each
// with mode (less the umask). Returns 0 when the last folder was created; -1 when it already
// existed, when it could not be created, or when a folder along the way could not be created;
// 0 for a null path.
int makeDirectories(const char* path, mode_t mode = 0755);

// True when path names an existing folder.
bool isDirectory(const std::string& path);

// Load address of the library's own code; null when unknown.
void* getModuleBase();

// The folder of the library's file (or of the program it is linked into), without a trailing
// '/'. Returns 0, or -1 with out unchanged.
int getModuleDirectory(std::string& out);

// The system temp folder with its trailing '/'. Returns 0, or -1 with out unchanged.
int getTempDirectory(std::string& out);

} // namespace orvo
