#include "tools/roomserver/JoinSigner.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>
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

// A signature read back from what the signer remembers is the one a signer that never saw the
// pair computes: while the memory fills, once it was forgotten for being full, and for a pair
// too long to remember.
TEST(JoinSignerTest, ARememberedSignatureIsTheComputedOne) {
    const JoinSigner signer("shared secret");
    const std::string longUser(JoinSigner::kMaxRememberedInputBytes, 'u');
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i < JoinSigner::kMaxRemembered + 10; ++i)
        pairs.emplace_back("room" + std::to_string(i % 7), "user" + std::to_string(i));
    pairs.emplace_back("room", longUser);
    std::vector<std::string> first;
    for (const auto& pair : pairs)
        first.push_back(signer.sign(pair.first, pair.second));
    for (size_t i = 0; i < pairs.size(); ++i) {
        const JoinSigner fresh("shared secret");
        const std::string& room = pairs[i].first;
        const std::string& user = pairs[i].second;
        ASSERT_EQ(fresh.sign(room, user), first[i]) << i;
        EXPECT_EQ(first[i], signer.sign(room, user)) << i;
        EXPECT_TRUE(signer.verify(room, user, first[i])) << i;
        EXPECT_FALSE(signer.verify(room, user + "x", first[i])) << i;
        EXPECT_FALSE(JoinSigner("other secret").verify(room, user, first[i])) << i;
    }
}

// The API host signs on its thread while the signalling server checks on its own.
TEST(JoinSignerTest, SignAndVerifyFromTwoThreadsAgree) {
    const JoinSigner signer("shared secret");
    const JoinSigner fresh("shared secret");
    std::atomic<int> wrong{0};
    auto run = [&](int offset) {
        for (int i = 0; i < 3000; ++i) {
            const std::string user = "user" + std::to_string((i + offset) % 1500);
            const std::string signature = signer.sign("room", user);
            if (!signer.verify("room", user, signature) || signature != fresh.sign("room", user))
                ++wrong;
        }
    };
    std::thread other(run, 700);
    run(0);
    other.join();
    EXPECT_EQ(0, wrong.load());
}
