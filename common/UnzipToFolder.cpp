#include "common/UnzipToFolder.h"

#include "common/FileUtils.h"

#include <unzip.h>

#include <cstdio>
#include <string>
#include <vector>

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
    return isDirectory(path);
}

// Streams the current entry into target. On any failure the partial file is removed.
EntryResult writeCurrentEntry(unzFile archive, const std::string& target, uint64_t& budget,
                              std::vector<char>& chunk) {
    if (unzOpenCurrentFile(archive) != UNZ_OK)
        return EntryResult::kFailed;
    FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) {
        unzCloseCurrentFile(archive);
        return EntryResult::kFailed;
    }
    EntryResult result = EntryResult::kDone;
    for (;;) {
        const int read = unzReadCurrentFile(archive, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (read < 0) {
            result = EntryResult::kFailed;
            break;
        }
        if (read == 0)
            break;
        if (static_cast<uint64_t>(read) > budget) {
            result = EntryResult::kLimitReached;
            break;
        }
        budget -= static_cast<uint64_t>(read);
        if (std::fwrite(chunk.data(), 1, static_cast<size_t>(read), out) != static_cast<size_t>(read)) {
            result = EntryResult::kFailed;
            break;
        }
    }
    // Closing checks the CRC once the whole entry was read.
    if (unzCloseCurrentFile(archive) != UNZ_OK && result == EntryResult::kDone)
        result = EntryResult::kFailed;
    if (std::fclose(out) != 0 && result == EntryResult::kDone)
        result = EntryResult::kFailed;
    if (result != EntryResult::kDone)
        std::remove(target.c_str());
    return result;
}

EntryResult extractCurrentEntry(unzFile archive, const std::string& destDir, uint64_t& budget,
                                std::vector<char>& chunk) {
    char nameBuffer[kNameBufferSize];
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive, &info, nameBuffer, sizeof(nameBuffer), nullptr, 0, nullptr,
                                0) != UNZ_OK ||
        info.size_filename >= sizeof(nameBuffer))
        return EntryResult::kFailed;
    const std::string name = safeEntryName(std::string(nameBuffer, info.size_filename));
    if (name.empty())
        return EntryResult::kFailed;

    const size_t slash = name.rfind('/');
    if (slash != std::string::npos && !ensureDirectory(destDir + "/" + name.substr(0, slash)))
        return EntryResult::kFailed;
    if (slash == name.size() - 1)
        return EntryResult::kDone;  // a folder entry
    return writeCurrentEntry(archive, destDir + "/" + name, budget, chunk);
}

} // namespace

bool unzipToFolder(const char* destDir, const char* zipPath, uint64_t maxTotalBytes) {
    if (!destDir || !*destDir || !zipPath || !*zipPath)
        return false;
    unzFile archive = unzOpen64(zipPath);
    if (!archive)
        return false;
    unz_global_info64 global{};
    bool ok = unzGetGlobalInfo64(archive, &global) == UNZ_OK && ensureDirectory(destDir);
    if (ok && global.number_entry > 0) {
        std::vector<char> chunk(kChunkSize);
        uint64_t budget = maxTotalBytes;
        int step = unzGoToFirstFile(archive);
        for (ZPOS64_T index = 0; index < global.number_entry; ++index) {
            if (step != UNZ_OK) {
                ok = false;
                break;
            }
            const EntryResult result = extractCurrentEntry(archive, destDir, budget, chunk);
            if (result != EntryResult::kDone)
                ok = false;
            if (result == EntryResult::kLimitReached)
                break;
            step = unzGoToNextFile(archive);
        }
    }
    unzClose(archive);
    return ok;
}

} // namespace orvo
