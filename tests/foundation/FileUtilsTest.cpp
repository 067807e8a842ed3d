/*
 * Checks the folder and path helpers against the real file system. Folder creation is tried inside
 * a scratch folder, and the module and temporary paths are compared with what the system layer and
 * /proc report.
 */
#include "common/FileUtils.h"
#include "platform/os/SystemInfo.h"
#include "tests/support/FileContents.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

using namespace orvo;

TEST(MakeDirectoriesTest, CreatesEveryLevelAndReportsTheLastOne) {
    const ScratchFolder folder("orvo_dirs");
    ASSERT_FALSE(folder.path().empty());
    ASSERT_TRUE(writeFile(folder.file("plain"), "x"));
    struct Case {
        std::string path;
        int result;
        std::string madeFolder;  // checked when not empty
    };
    // The cases run in order and share one folder: the first makes a/b/c, which is why the next
    // two find their folders there and expect -1.
    const Case cases[] = {
        {folder.file("a/b/c"), 0, folder.file("a/b/c")},
        {folder.file("a/b/c"), -1, folder.file("a/b/c")},   // exists already
        {folder.file("a"), -1, folder.file("a")},
        {folder.file("x\\y\\z"), 0, folder.file("x/y/z")},  // '\' separates too
        {folder.file("m//n"), 0, folder.file("m/n")},
        {folder.file("plain/sub"), -1, ""},                 // a file on the way
        {"", -1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(makeDirectories(c.path.c_str()), c.result) << c.path;
        if (!c.madeFolder.empty()) {
            EXPECT_TRUE(isDirectory(c.madeFolder)) << c.madeFolder;
        }
    }
    // A null path answers 0, unlike the empty path above, which answers -1.
    EXPECT_EQ(makeDirectories(nullptr), 0);
    // The file that blocked "plain/sub" must still be a file with its old content.
    EXPECT_EQ(readFile(folder.file("plain")), "x");
    EXPECT_FALSE(isDirectory(folder.file("plain")));
}

TEST(ModulePathsTest, ModuleIsTheBinaryHoldingTheLibraryCode) {
    // The tests link the library statically, so its module is this program.
    char self[PATH_MAX] = {};
    // readlink writes no terminator; the zeroed buffer with one byte held back supplies it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const std::string selfPath = self;

    std::string dir = "unchanged";
    ASSERT_EQ(getModuleDirectory(dir), 0);
    EXPECT_EQ(dir, selfPath.substr(0, selfPath.rfind('/')));
    EXPECT_NE(dir.back(), '/');

    void* base = getModuleBase();
    ASSERT_NE(base, nullptr);
    // An address inside a function of the library stands for the module that holds it.
    EXPECT_EQ(base, os::moduleBaseOf(reinterpret_cast<const void*>(&makeDirectories)));
    EXPECT_EQ(os::moduleBaseOf(nullptr), nullptr);
}

TEST(ModulePathsTest, TempDirectoryExistsWithItsTrailingSlash) {
    std::string dir;
    ASSERT_EQ(getTempDirectory(dir), 0);
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(isDirectory(dir));
    EXPECT_EQ(dir, os::tempDirectory());
}
