// Zip extraction of any bytes into a scratch folder, under small bounds: nothing is written
// outside the target, and the extraction never exceeds them.
#include "common/UnzipToFolder.h"
#include "fuzz/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace orvo;

namespace {

// Named once before the first input; every run reuses it.
std::string gScratch;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvo_fuzz_unzip_XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
    FUZZ_CHECK(mkdtemp(pattern.data()));
    gScratch = pattern;
    std::atexit([] { std::filesystem::remove_all(gScratch); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string zip = gScratch + "/input.zip";
    const std::string target = gScratch + "/target";
    FILE* file = std::fopen(zip.c_str(), "wb");
    FUZZ_CHECK(file);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
    // Closing flushes the buffered bytes, so the extraction reads the whole input.
    std::fclose(file);

    UnzipLimits limits;
    limits.maxTotalBytes = 1 << 20;
    limits.maxEntries = 64;
    limits.minEntryAllowance = 64 << 10;
    // The result is ignored: a refused archive is fine, and only what lies on disk counts.
    unzipToFolder(target.c_str(), zip.c_str(), limits);

    uintmax_t written = 0;
    // Walks the parent of the target, so an entry like "../x" written beside it is seen.
    for (const auto& item : std::filesystem::recursive_directory_iterator(gScratch)) {
        const std::string path = item.path().string();
        // The added slash matters: "/target2" would pass a bare prefix test.
        FUZZ_CHECK(path == zip || path == target || path.rfind(target + "/", 0) == 0);
        if (item.is_regular_file() && path != zip)
            written += item.file_size();
    }
    FUZZ_CHECK(written <= limits.maxTotalBytes);
    // Leftover files would count towards the next input's total.
    std::filesystem::remove_all(target);
    return 0;
}
