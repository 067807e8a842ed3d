/*
 * Unpacks real archives with unzipToFolder and compares the tree left on disk as well as the
 * returned flag. The archive and the target lie side by side in one scratch folder, so listing
 * that folder also shows what was written beside the target. Most tests go through extract, which
 * writes the archive and unpacks it in one step; those that need a foreign, cut or damaged archive
 * prepare the file themselves. A false result has two meanings here: refused or damaged entries
 * leave the others in place, while a bound that is reached takes back what the call wrote.
 */
#include "common/FileUtils.h"
#include "common/UnzipToFolder.h"
#include "tests/support/FileContents.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ZipArchiveWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

using namespace orvo;

namespace {

// Every path below root, relative to it.
std::set<std::string> treeOf(const std::string& root) {
    // A set makes the comparison independent of the order in which the directory is read. The
    // iterator throws when root does not exist, so a test that lists the target also requires that
    // the folder itself is there. It does not descend into links to folders.
    std::set<std::string> paths;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root))
        paths.insert(std::filesystem::relative(item.path(), root).string());
    return paths;
}

// An archive in a scratch folder and the target folder "dest" beside it.
class UnzipToFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(scratch_.path().empty()); }

    // EXPECT is used because the ASSERT macros can only return from a void function. Left out, the
    // limits are the defaults of UnzipLimits.
    bool extract(const std::vector<ZipEntry>& entries, const UnzipLimits& limits = {}) {
        EXPECT_TRUE(writeZipArchive(zip_, entries));
        return unzipToFolder(dest_.c_str(), zip_.c_str(), limits);
    }

    // Declared first because the two paths below are built from it. The target is a path only:
    // nothing creates the folder until a test or the extraction does.
    ScratchFolder scratch_{"orvo_unzip"};
    const std::string zip_ = scratch_.file("archive.zip");
    const std::string dest_ = scratch_.file("dest");
};

} // namespace

TEST_F(UnzipToFolderTest, RefusesMissingArgumentsAndUnreadableArchives) {
    ASSERT_TRUE(writeFile(scratch_.file("not.zip"), "this is not a zip archive"));
    const std::string missing = scratch_.file("missing.zip");
    const std::string notZip = scratch_.file("not.zip");
    EXPECT_FALSE(unzipToFolder(nullptr, notZip.c_str()));
    EXPECT_FALSE(unzipToFolder("", notZip.c_str()));
    EXPECT_FALSE(unzipToFolder(dest_.c_str(), nullptr));
    EXPECT_FALSE(unzipToFolder(dest_.c_str(), ""));
    EXPECT_FALSE(unzipToFolder(dest_.c_str(), missing.c_str()));
    EXPECT_FALSE(unzipToFolder(dest_.c_str(), notZip.c_str()));
    // Listing the scratch folder shows that none of the six calls created the target folder
    // either.
    EXPECT_EQ(treeOf(scratch_.path()), (std::set<std::string>{"not.zip"}));
}

TEST_F(UnzipToFolderTest, RestoresATreeZippedByTheZipTool) {
    const std::string source = scratch_.file("source");
    ASSERT_EQ(makeDirectories((source + "/one/two/three").c_str()), 0);
    ASSERT_EQ(makeDirectories((source + "/empty").c_str()), 0);
    const std::string binary = randomBytes(200000);
    // Covers a file at the top, random bytes, a file several levels down and an empty file; the
    // folder "empty" above has no file that would bring it along.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"top.txt", "top"}, {"one/mid.bin", binary}, {"one/two/three/deep.txt", "deep"},
        {"one/zero.txt", ""}};
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE(writeFile(source + "/" + name, bytes));
    // Changing into the source first keeps the stored names relative to it. The test needs a shell
    // and the zip command on the machine.
    const std::string command = "cd '" + source + "' && zip -qr '" + zip_ + "' .";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // The target folder is created, with every missing level.
    const std::string nestedDest = dest_ + "/x/y";
    EXPECT_TRUE(unzipToFolder(nestedDest.c_str(), zip_.c_str()));
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(readFile(nestedDest + "/" + name), bytes) << name;
    EXPECT_TRUE(isDirectory(nestedDest + "/empty"));
    // Comparing both trees also catches extra files or folders, which the reads above would miss.
    EXPECT_EQ(treeOf(nestedDest), treeOf(source));
}

TEST_F(UnzipToFolderTest, FilesListedBeforeTheirFoldersGetEveryLevel) {
    // The folder entries come after the file that already made those folders, so meeting an
    // existing folder must count as success. The last two names use a backslash as their
    // separator.
    EXPECT_TRUE(extract({{"a/b/c/deep.txt", "deep"}, {"a/", ""}, {"a/b/", ""}, {"a/b/c/", ""},
                         {"a\\b.txt", "back"}, {"w\\v\\u.txt", "wvu"}}));
    EXPECT_EQ(readFile(dest_ + "/a/b/c/deep.txt"), "deep");
    // '\' separates: the file lands inside its folder, not beside the target.
    EXPECT_EQ(readFile(dest_ + "/a/b.txt"), "back");
    EXPECT_EQ(readFile(dest_ + "/w/v/u.txt"), "wvu");
    EXPECT_EQ(treeOf(scratch_.path()),
              (std::set<std::string>{"archive.zip", "dest", "dest/a", "dest/a/b", "dest/a/b/c",
                                     "dest/a/b/c/deep.txt", "dest/a/b.txt", "dest/w", "dest/w/v",
                                     "dest/w/v/u.txt"}));
}

TEST_F(UnzipToFolderTest, EscapingNamesAreRefusedAndTheRestIsExtracted) {
    // Lies inside the scratch folder, so that a file written through this absolute name would
    // appear in the listing.
    const std::string absolute = scratch_.file("abs.txt");
    // With '\' read as a separator, "a\..\..\x" climbs one level above the target just as
    // "a/../../x" does. "a/.." stays within it but names the target itself, and is refused too.
    const std::string unsafeNames[] = {
        "../x", "..\\x", absolute, "/abs", "\\abs", "C:\\x", "c:x", "a\\..\\..\\x", "a/../../x",
        "a/..", "..", "../"};
    for (const std::string& name : unsafeNames) {
        SCOPED_TRACE(name);
        // The refused name stands between two ordinary ones: the second shows that extraction went
        // on after it, though the call as a whole reports failure.
        EXPECT_FALSE(extract({{"before.txt", "1"}, {name, "escaped"}, {"after.txt", "2"}}));
        EXPECT_EQ(readFile(dest_ + "/before.txt"), "1");
        EXPECT_EQ(readFile(dest_ + "/after.txt"), "2");
        EXPECT_EQ(treeOf(scratch_.path()),
                  (std::set<std::string>{"archive.zip", "dest", "dest/before.txt", "dest/after.txt"}));
        // Without this, files of the previous round could satisfy the checks of the next.
        std::filesystem::remove_all(dest_);
    }
}

TEST_F(UnzipToFolderTest, TruncatedArchiveWritesNothing) {
    ASSERT_TRUE(writeZipArchive(zip_, {{"first.bin", randomBytes(50000)}, {"second.txt", "2"}}));
    const std::string whole = readFile(zip_);
    // A zip archive keeps its directory at the end, closed by a record of at least 22 bytes.
    // Cutting 10 bytes already breaks that record, although the entry data before it is whole.
    for (const size_t keep : {whole.size() / 2, whole.size() - 10, size_t{10}}) {
        SCOPED_TRACE(keep);
        ASSERT_TRUE(writeFile(zip_, whole.substr(0, keep)));
        EXPECT_FALSE(unzipToFolder(dest_.c_str(), zip_.c_str()));
        std::set<std::string> tree = treeOf(scratch_.path());
        tree.erase("dest");  // may be made empty once the archive opened
        EXPECT_EQ(tree, (std::set<std::string>{"archive.zip"}));
        std::filesystem::remove_all(dest_);
    }
}

TEST_F(UnzipToFolderTest, DamagedEntryLeavesNoFileAndTheOthersStand) {
    const std::string data = randomBytes(100000, 11);  // stored as is, so its bytes can be found
    ASSERT_TRUE(writeZipArchive(zip_, {{"good1.txt", "one"}, {"bad.bin", data}, {"good2.txt", "two"}}));
    std::string archive = readFile(zip_);
    // Searching for 64 bytes from the middle of the data finds its place in the archive without
    // knowing the layout of the headers.
    const size_t at = archive.find(data.substr(50000, 64));
    ASSERT_NE(at, std::string::npos);
    // Inverting the bits is sure to change the byte, so the checksum stored for the entry no
    // longer fits.
    archive[at] = static_cast<char>(~archive[at]);
    ASSERT_TRUE(writeFile(zip_, archive));

    EXPECT_FALSE(unzipToFolder(dest_.c_str(), zip_.c_str()));
    EXPECT_EQ(readFile(dest_ + "/good1.txt"), "one");
    EXPECT_EQ(readFile(dest_ + "/good2.txt"), "two");
    // The 50000 bytes before the damage are sound, so a file written as the data is read must be
    // removed when the check fails.
    EXPECT_EQ(treeOf(dest_), (std::set<std::string>{"good1.txt", "good2.txt"}));
}

TEST_F(UnzipToFolderTest, TotalSizeIsBoundedWhateverTheArchiveDeclares) {
    constexpr uint64_t kLimit = 100000;
    // A highly compressible entry far above the bound, as a zip bomb would be.
    EXPECT_FALSE(extract({{"small.txt", "small"}, {"big.bin", std::string(3000000, 'z')},
                          {"later.txt", "later"}},
                         UnzipLimits{kLimit}));
    // small.txt fits the bound but is gone as well, since reaching the bound undoes the whole
    // call. The target folder is left, empty.
    EXPECT_EQ(treeOf(dest_), (std::set<std::string>{}));

    std::filesystem::remove_all(dest_);
    // The bound is inclusive: 100000 bytes pass under a limit of 100000, and the empty file adds
    // nothing to the sum.
    EXPECT_TRUE(extract({{"exact.bin", std::string(kLimit, 'e')}, {"empty.txt", ""}},
                        UnzipLimits{kLimit}));
    EXPECT_EQ(readFile(dest_ + "/exact.bin").size(), kLimit);
    EXPECT_TRUE(readFile(dest_ + "/empty.txt").empty());
}

// Links planted in the target, named like the archive's entries, lead nowhere: the files
// outside stay as they were.
TEST_F(UnzipToFolderTest, LinksInTheTargetAreNotFollowed) {
    const std::string outside = scratch_.file("outside");
    ASSERT_EQ(makeDirectories((outside + "/deeper").c_str()), 0);
    ASSERT_TRUE(writeFile(outside + "/secret.txt", "keep"));
    ASSERT_TRUE(writeFile(outside + "/hard.txt", "keep hard"));
    ASSERT_EQ(makeDirectories((dest_ + "/real").c_str()), 0);
    // Five traps follow: a link to a file, one to a missing file, links to a folder at the top and
    // one level down, and a hard link.
    ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), (dest_ + "/file.txt").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/missing.txt").c_str(), (dest_ + "/dangling.txt").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (dest_ + "/dir").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (dest_ + "/real/deep").c_str()), 0);
    // A hard link cannot be told from a plain file by its type. Writing into it in place would
    // change the file outside, so it has to be replaced.
    ASSERT_EQ(link((outside + "/hard.txt").c_str(), (dest_ + "/hard.txt").c_str()), 0);
    // Taken before the extraction, so a file created outside, such as missing.txt through the
    // dangling link, shows up as a difference.
    const auto outsideTree = treeOf(outside);

    // The call reports failure because of the entries that lead through the linked folders; the
    // others are still written.
    EXPECT_FALSE(extract({{"file.txt", "new"},
                          {"dangling.txt", "made"},
                          {"hard.txt", "new hard"},
                          {"dir/", ""},
                          {"dir/inner.txt", "in"},
                          {"dir\\back.txt", "in"},
                          {"dir/deeper/x.txt", "in"},
                          {"real/deep/secret.txt", "in"},
                          {"real/deep/new/y.txt", "in"},
                          {"real/ok.txt", "ok"}}));

    EXPECT_EQ(treeOf(outside), outsideTree);
    EXPECT_EQ(readFile(outside + "/secret.txt"), "keep");
    EXPECT_EQ(readFile(outside + "/hard.txt"), "keep hard");
    // A link at a file's name is replaced by the file; links in place of folders stay.
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"file.txt", "new"}, {"dangling.txt", "made"}, {"hard.txt", "new hard"},
             {"real/ok.txt", "ok"}}) {
        // lstat looks at the name itself, where stat would follow a link and report on its target.
        struct stat info {};
        ASSERT_EQ(lstat((dest_ + "/" + name).c_str(), &info), 0) << name;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
        // A link count of one shows that the file no longer shares its data with the one outside.
        EXPECT_EQ(info.st_nlink, 1u) << name;
        EXPECT_EQ(readFile(dest_ + "/" + name), bytes) << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dest_ + "/dir"));
    EXPECT_TRUE(std::filesystem::is_symlink(dest_ + "/real/deep"));
}

// Each bound stops the extraction, and what the call had written is gone again; what stood in
// the target before stays.
TEST_F(UnzipToFolderTest, ABoundReachedRemovesWhatTheCallWrote) {
    const std::vector<ZipEntry> before = {
        {"a/one.txt", "1"}, {"a/b/two.txt", "2"}, {"c/", ""}, {"three.txt", "3"}};
    struct Row {
        const char* name;
        std::vector<ZipEntry> entries;
        UnzipLimits limits;
    };
    UnzipLimits fewEntries;
    // The four entries of before and the two of the row make six, one more than allowed.
    fewEntries.maxEntries = 5;
    UnzipLimits smallAllowance;
    // 1 << 20 is 1048576 bytes, which the 3000000 byte entry exceeds.
    smallAllowance.minEntryAllowance = 1 << 20;
    UnzipLimits smallTotal;
    // The first 100000 random bytes fit and the second go beyond 150000, so the bound is met with
    // files already on disk.
    smallTotal.maxTotalBytes = 150000;
    const std::vector<Row> rows = {
        {"too many entries", {{"x/1", "1"}, {"x/2", "2"}}, fewEntries},
        // Deflate shrinks a run of one byte about a thousandfold.
        {"ratio of one entry", {{"x/bomb.bin", std::string(3000000, 'z')}, {"later", "l"}},
         smallAllowance},
        {"total bytes", {{"x/first.bin", randomBytes(100000, 1)}, {"x/y/second.bin",
                                                                 randomBytes(100000, 2)}},
         smallTotal},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(dest_);
        // The folder "a" exists before the call, and the archive adds files to it. Undoing must
        // remove those and "a/b", but neither the folder nor kept.txt.
        ASSERT_EQ(makeDirectories((dest_ + "/a").c_str()), 0);
        ASSERT_TRUE(writeFile(dest_ + "/a/kept.txt", "kept"));
        std::vector<ZipEntry> entries = before;
        entries.insert(entries.end(), row.entries.begin(), row.entries.end());
        EXPECT_FALSE(extract(entries, row.limits));
        EXPECT_EQ(treeOf(dest_), (std::set<std::string>{"a", "a/kept.txt"}));
    }
    // Well inside every bound, the same archives extract whole.
    std::filesystem::remove_all(dest_);
    UnzipLimits roomy = smallAllowance;
    // A shrinkage of about a thousandfold stays under 2000, so the entry refused above now passes
    // with the same allowance.
    roomy.maxRatio = 2000;
    EXPECT_TRUE(extract({{"x/bomb.bin", std::string(3000000, 'z')}}, roomy));
    EXPECT_EQ(readFile(dest_ + "/x/bomb.bin").size(), 3000000u);
}
