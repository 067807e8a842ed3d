/*
 * Unpacks a zip archive below a folder, within limits on the number of entries, the total bytes
 * and the bytes of each entry. unzipToFolder opens archive and target, extractCurrentEntry checks
 * a name and makes its folders, and writeCurrentEntry streams the data in chunks. An Extraction
 * carries what they share: the archive's current position, the target, one reused buffer and a
 * byte budget that shrinks over the whole call. A failed entry makes the result false while later
 * ones are still tried; a byte limit takes back what was created and ends the run.
 */
#include "common/UnzipToFolder.h"

#include "common/FileUtils.h"
#include "common/LinkSafeFolder.h"

#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace orvo {

namespace {

constexpr size_t kNameBufferSize = 1024;
constexpr size_t kChunkSize = 64 * 1024;

enum class EntryResult { kDone, kFailed, kLimitReached };

// The entry name with '\' turned into '/', or empty when the name could escape the target.
// A NUL inside the name would make the opened path differ from the checked one.
std::string safeEntryName(std::string name) {
    if (name.find('\0') != std::string::npos)
        return {};
    // Done before the checks below so that they meet a single separator: "..\x" is refused just
    // like "../x".
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (name.empty() || name.front() == '/')
        return {};
    const bool driveLetter = name.size() >= 2 && name[1] == ':' &&
                             ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (driveLetter)
        return {};
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        // Compares whole parts between slashes, so "a/../b" is refused while "a..b" passes.
        if (name.compare(start, end - start, "..") == 0)
            return {};
        start = end + 1;
    }
    return name;
}

bool ensureDirectory(const std::string& path) {
    if (isDirectory(path))
        return true;
    makeDirectories(path.c_str());
    // The folder's presence decides, not what makeDirectories reports.
    return isDirectory(path);
}

// write may take only part of the data, so the loop goes on from where it stopped. An interrupted
// call is repeated; a write of 0 bytes counts as failure, as repeating it might never end.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The most bytes an entry of compressedSize may write.
uint64_t entryAllowance(uint64_t compressedSize, const UnzipLimits& limits) {
    constexpr uint64_t kUnbounded = std::numeric_limits<uint64_t>::max();
    // Divides to find out whether the product below would overflow; such an entry gets no bound of
    // its own and only the total budget holds it.
    if (limits.maxRatio != 0 && compressedSize > kUnbounded / limits.maxRatio)
        return kUnbounded;
    // With maxRatio 100 and minEntryAllowance 1000000, 2000 compressed bytes may write 1000000 and
    // 20000 may write 2000000. A maxRatio of 0 leaves minEntryAllowance as the bound.
    return std::max(compressedSize * limits.maxRatio, limits.minEntryAllowance);
}

// One call's archive, target and what is left of its bounds.
struct Extraction {
    unzFile archive;
    LinkSafeFolder& target;
    const UnzipLimits& limits;
    // Bytes the call may still write. Those of an entry that fails later are not given back.
    uint64_t budget;
    std::vector<char> chunk;
};

// Streams the current entry into name below the target. On any failure the partial file is
// removed.
EntryResult writeCurrentEntry(Extraction& run, const std::string& name, uint64_t compressedSize) {
    // Opened before createFile, which unlinks what stands at the name, so an entry that cannot be
    // opened leaves an existing file alone.
    if (unzOpenCurrentFile(run.archive) != UNZ_OK)
        return EntryResult::kFailed;
    const int out = run.target.createFile(name);
    if (out < 0) {
        unzCloseCurrentFile(run.archive);
        return EntryResult::kFailed;
    }
    const uint64_t allowance = entryAllowance(compressedSize, run.limits);
    uint64_t entryBytes = 0;
    EntryResult result = EntryResult::kDone;
    for (;;) {
        const int read = unzReadCurrentFile(run.archive, run.chunk.data(),
                                            static_cast<unsigned>(run.chunk.size()));
        if (read < 0) {
            result = EntryResult::kFailed;
            break;
        }
        if (read == 0)
            break;
        entryBytes += static_cast<uint64_t>(read);
        // Tested before the write, so the chunk that crosses a limit never reaches the file, and
        // before the subtraction, which would wrap below zero.
        if (static_cast<uint64_t>(read) > run.budget || entryBytes > allowance) {
            result = EntryResult::kLimitReached;
            break;
        }
        run.budget -= static_cast<uint64_t>(read);
        if (!writeAll(out, run.chunk.data(), static_cast<size_t>(read))) {
            result = EntryResult::kFailed;
            break;
        }
    }
    // Closing checks the CRC once the whole entry was read.
    if (unzCloseCurrentFile(run.archive) != UNZ_OK && result == EntryResult::kDone)
        result = EntryResult::kFailed;
    // close can report a write error that write itself did not, so its result counts too.
    if (close(out) != 0 && result == EntryResult::kDone)
        result = EntryResult::kFailed;
    if (result != EntryResult::kDone)
        run.target.removeFile(name);
    return result;
}

EntryResult extractCurrentEntry(Extraction& run) {
    char nameBuffer[kNameBufferSize];
    unz_file_info64 info{};
    // size_filename is the stored length, so a name of 1024 bytes or more did not fit the buffer
    // with its NUL and is refused instead of being used cut short.
    if (unzGetCurrentFileInfo64(run.archive, &info, nameBuffer, sizeof(nameBuffer), nullptr, 0,
                                nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof(nameBuffer))
        return EntryResult::kFailed;
    const std::string name = safeEntryName(std::string(nameBuffer, info.size_filename));
    if (name.empty())
        return EntryResult::kFailed;

    const size_t slash = name.rfind('/');
    if (slash != std::string::npos && !run.target.makeFolders(name.substr(0, slash)))
        return EntryResult::kFailed;
    // "a/b/" ends in its slash, so making the folders was the whole job. name is not empty here,
    // so size() - 1 cannot wrap to npos and match a name without a slash.
    if (slash == name.size() - 1)
        return EntryResult::kDone;  // a folder entry
    return writeCurrentEntry(run, name, info.compressed_size);
}

} // namespace

bool unzipToFolder(const char* destDir, const char* zipPath, const UnzipLimits& limits) {
    if (!destDir || !*destDir || !zipPath || !*zipPath)
        return false;
    unzFile archive = unzOpen64(zipPath);
    if (!archive)
        return false;
    unz_global_info64 global{};
    bool ok = unzGetGlobalInfo64(archive, &global) == UNZ_OK && ensureDirectory(destDir) &&
              global.number_entry <= limits.maxEntries;
    // Opens destDir without creating it, so it has to follow ensureDirectory.
    LinkSafeFolder target(destDir);
    ok = ok && target.isOpen();
    if (ok && global.number_entry > 0) {
        Extraction run{archive, target, limits, limits.maxTotalBytes, std::vector<char>(kChunkSize)};
        int step = unzGoToFirstFile(archive);
        // Bounded by the entry count, so the step past the last entry is not looked at, while an
        // archive that ends sooner than its count says gives false.
        for (ZPOS64_T index = 0; index < global.number_entry; ++index) {
            if (step != UNZ_OK) {
                ok = false;
                break;
            }
            const EntryResult result = extractCurrentEntry(run);
            if (result != EntryResult::kDone)
                ok = false;
            if (result == EntryResult::kLimitReached) {
                target.removeCreated();
                break;
            }
            step = unzGoToNextFile(archive);
        }
    }
    unzClose(archive);
    return ok;
}

} // namespace orvo
