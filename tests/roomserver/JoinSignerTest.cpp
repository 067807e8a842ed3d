#include "tools/roomserver/JoinSigner.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvo;

TEST(JoinSignerTest, ASecretFileMakesASecondStartSignAlikeAndIsPrivate) {
    ScratchFolder folder("orvo_join_signer");
    const std::string path = folder.file("server.secret");
    const JoinSigner first = JoinSigner::fromSecretFile(path);
    struct stat status {};
    ASSERT_EQ(0, ::lstat(path.c_str(), &status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(0600u, status.st_mode & 0777u);
    EXPECT_EQ(32, status.st_size);

    // What the first start handed out with a getconfig passes the second start's join check.
    const JoinSigner second = JoinSigner::fromSecretFile(path);
    EXPECT_TRUE(second.verify("room", "u1", first.sign("room", "u1")));
    EXPECT_FALSE(second.verify("room", "u2", first.sign("room", "u1")));
    EXPECT_FALSE(JoinSigner::withRandomSecret().verify("room", "u1", first.sign("room", "u1")));
}

TEST(JoinSignerTest, ALinkAWrongSizeOrAFolderIsRefused) {
    ScratchFolder folder("orvo_join_signer");
    const std::string target = folder.file("target.secret");
    JoinSigner::fromSecretFile(target);
    const std::string link = folder.file("link.secret");
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    const std::string dangling = folder.file("dangling.secret");
    ASSERT_EQ(0, ::symlink(folder.file("missing").c_str(), dangling.c_str()));
    const std::string shortFile = folder.file("short.secret");
    std::ofstream(shortFile) << "too short";

    for (const std::string& path : {link, dangling, shortFile, folder.path()}) {
        try {
            JoinSigner::fromSecretFile(path);
            ADD_FAILURE() << path << " was taken";
        } catch (const std::runtime_error& failure) {
            EXPECT_NE(std::string::npos, std::string(failure.what()).find(path)) << failure.what();
        }
    }
    // The dangling link was not followed to make a file at its target.
    EXPECT_NE(0, ::access(folder.file("missing").c_str(), F_OK));
}
