/*
 * Adds the entries one by one through minizip, each opened, written in one call and closed, and
 * stops at the first that fails.
 */
#include "tests/support/ZipArchiveWriter.h"

#include <zip.h>

namespace orvo {

bool writeZipArchive(const std::string& zipPath, const std::vector<ZipEntry>& entries) {
    zipFile archive = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
    if (!archive)
        return false;
    bool ok = true;
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        ok = zipOpenNewFileInZip64(archive, entry.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                   nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
             zipWriteInFileInZip(archive, entry.data.data(), static_cast<unsigned>(entry.data.size())) ==
                 ZIP_OK &&
             zipCloseFileInZip(archive) == ZIP_OK;
        if (!ok)
            break;
    }
    // zipClose stands first so the archive is closed even after a failed entry. It writes the
    // central directory, so its failure counts too.
    return zipClose(archive, nullptr) == ZIP_OK && ok;
}

} // namespace orvo
