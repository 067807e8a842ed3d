/*
 * Walks relative paths one level at a time from root_, so each step is resolved against a folder
 * that is already open and not from a full path string. makeFolders creates levels on its way
 * down, while createFile, removeFile and removeCreated reach the last level through openParent and
 * then act on the leaf name alone. What was made is noted in createdFolders_ and createdFiles_,
 * the lists removeCreated works through and empties.
 */
#include "common/LinkSafeFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvo {

namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0666;  // less the umask, as any file the program writes

// A real folder below parent; a link there fails with ELOOP or ENOTDIR.
int openFolderBelow(int parent, const std::string& name) {
    return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

LinkSafeFolder::LinkSafeFolder(const std::string& path)
    : root_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

LinkSafeFolder::~LinkSafeFolder() {
    if (root_ >= 0)
        close(root_);
}

bool LinkSafeFolder::makeFolders(const std::string& relative) {
    if (root_ < 0)
        return false;
    // The level reached so far. It starts as root_, which stays open for the life of the object,
    // hence the comparison with root_ before a close.
    int folder = root_;
    bool ok = true;
    size_t start = 0;
    while (ok && start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string name = relative.substr(start, end - start);
        // An existing entry of whatever type passes here; openFolderBelow then decides whether it
        // is a real folder. With "a" present, "a/b/c" records "a/b" and "a/b/c" but not "a".
        if (mkdirat(folder, name.c_str(), kFolderMode) == 0)
            createdFolders_.push_back(relative.substr(0, end));
        else if (errno != EEXIST)
            ok = false;
        const int next = ok ? openFolderBelow(folder, name) : -1;
        if (folder != root_)
            close(folder);
        // After a failure this is -1 and the previous level is already closed, so the loop ends
        // with no descriptor left over.
        folder = next;
        ok = folder >= 0;
        start = end + 1;
    }
    if (ok && folder != root_)
        close(folder);
    return ok;
}

int LinkSafeFolder::openParent(const std::string& relative, std::string& leaf) const {
    if (root_ < 0)
        return -1;
    int folder = root_;
    size_t start = 0;
    for (size_t slash; (slash = relative.find('/', start)) != std::string::npos; start = slash + 1) {
        const int next = openFolderBelow(folder, relative.substr(start, slash - start));
        if (folder != root_)
            close(folder);
        if (next < 0)
            return -1;
        folder = next;
    }
    // For "a/b/c.txt" the loop opened a, then b, and leaf becomes "c.txt"; without a slash the
    // result is root_ itself.
    leaf = relative.substr(start);
    return folder;
}

int LinkSafeFolder::createFile(const std::string& relative) {
    std::string leaf;
    const int folder = openParent(relative, leaf);
    if (folder < 0)
        return -1;
    // A folder at the name stays and the create fails; anything else goes.
    unlinkat(folder, leaf.c_str(), 0);
    // O_EXCL makes the create fail when something reappears at the name after the unlink, instead
    // of opening it.
    const int file = openat(folder, leaf.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (folder != root_)
        close(folder);
    if (file >= 0)
        createdFiles_.push_back(relative);
    return file;
}

void LinkSafeFolder::removeFile(const std::string& relative) {
    std::string leaf;
    const int folder = openParent(relative, leaf);
    if (folder < 0)
        return;
    unlinkat(folder, leaf.c_str(), 0);
    if (folder != root_)
        close(folder);
}

void LinkSafeFolder::removeCreated() {
    for (const std::string& file : createdFiles_)
        removeFile(file);
    createdFiles_.clear();
    // Deepest first: a folder was recorded after its parent.
    for (auto folder = createdFolders_.rbegin(); folder != createdFolders_.rend(); ++folder) {
        std::string leaf;
        const int parent = openParent(*folder, leaf);
        if (parent < 0)
            continue;
        // The result is ignored: a folder that still holds something is refused by the system and
        // stays.
        unlinkat(parent, leaf.c_str(), AT_REMOVEDIR);
        if (parent != root_)
            close(parent);
    }
    createdFolders_.clear();
}

} // namespace orvo
