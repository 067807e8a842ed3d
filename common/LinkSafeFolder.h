#pragma once

#include <string>
#include <vector>

namespace orvo {

// A folder held open by descriptor, below which folders and files are created and removed
// without following a symbolic link anywhere: each level is opened with O_NOFOLLOW, so a link
// planted inside the folder (to a file or to a folder elsewhere) can never lead a write outside
// it. Relative paths use '/' and must not hold "..", "." or empty parts (the caller checks
// names). It remembers what it created, so a failed extraction can take it back.
//
// Thread contract: one thread at a time; does not log.
class LinkSafeFolder {
public:
    // Opens path, which must name a folder (a link given as path itself is followed: it is the
    // caller's own choice).
    explicit LinkSafeFolder(const std::string& path);
    ~LinkSafeFolder();
    LinkSafeFolder(const LinkSafeFolder&) = delete;
    LinkSafeFolder& operator=(const LinkSafeFolder&) = delete;

    bool isOpen() const { return root_ >= 0; }
    // Creates every missing level of relative; false when one cannot be made or a level is not
    // a real folder (a link to a folder counts as not one).
    bool makeFolders(const std::string& relative);
    // Creates relative afresh as an empty file in its existing folder and returns a descriptor
    // open for writing, or -1. Whatever stood at that name (a file, a link, a hard link to a
    // file elsewhere) is unlinked first, so nothing it pointed at is touched.
    int createFile(const std::string& relative);
    // Unlinks the file relative; the files and folders this object created stay remembered.
    void removeFile(const std::string& relative);
    // Removes every file this object created, then every folder it created that is empty again.
    void removeCreated();

private:
    // A descriptor of the folder holding relative's last part, with that part in leaf; -1 when
    // a level is missing or not a real folder. The caller closes a result other than root_.
    int openParent(const std::string& relative, std::string& leaf) const;

    int root_;
    std::vector<std::string> createdFiles_;
    std::vector<std::string> createdFolders_;
};

} // namespace orvo
