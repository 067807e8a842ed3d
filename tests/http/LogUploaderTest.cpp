/*
 * Feeds records to a LogUploader and checks what reaches a local HTTP server: gzipped posts whose
 * body holds one JSON object per line. The fixture gives each test a fresh server and uploader; a
 * test calls onLog, then a full batch or a flush sends the post. Posting runs apart from the
 * caller, so where a post may still be under way the test waits for the server's request count
 * before reading a request by index. The last tests cover deletion and use as a sink of the log
 * manager.
 */
#include "transport/LogUploader.h"

#include "logger/LogSettings.h"
#include "logger/SdkLog.h"
#include "tests/support/Gunzip.h"
#include "tests/support/HttpTestServer.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace orvo;

namespace {

constexpr int kWaitMs = 10000;
constexpr const char* kPath = "/clientlog";
// Compared with == against a record's keys, so the order of the members is fixed as well as their
// presence.
const std::vector<std::string> kKeys = {"logts", "level", "file", "line", "log",
                                        "cid",   "uid",   "guid", "appid"};

// keys keeps document order and repeats, which the map cannot show: it sorts, and a repeated key
// overwrites the earlier value. A member that is not a string gets into keys only, so values.at on
// it throws.
struct UploadedRecord {
    std::vector<std::string> keys;
    std::map<std::string, std::string> values;
};

// The JSON lines of one post body; fails the test on anything that is not a batch.
std::vector<UploadedRecord> recordsOf(const HttpTestServer::Request& request) {
    std::vector<UploadedRecord> records;
    std::string text;
    EXPECT_TRUE(gunzip(request.body, text));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    // Splitting at newlines also checks the escaping: a raw line break inside a message would cut
    // its record into two lines that fail to parse. The final newline yields no extra empty line.
    for (std::string line; std::getline(lines, line);) {
        rapidjson::Document doc;
        doc.Parse(line.c_str(), line.size());
        EXPECT_FALSE(doc.HasParseError()) << line;
        EXPECT_TRUE(doc.IsObject()) << line;
        // EXPECT only records the failure, and ASSERT cannot be used in a function that returns a
        // value, so a bad line is skipped by hand before its members are walked.
        if (doc.HasParseError() || !doc.IsObject())
            continue;
        UploadedRecord record;
        for (auto member = doc.MemberBegin(); member != doc.MemberEnd(); ++member) {
            record.keys.emplace_back(member->name.GetString());
            EXPECT_TRUE(member->value.IsString()) << line;
            if (member->value.IsString())
                record.values[record.keys.back()] = std::string(
                    member->value.GetString(), member->value.GetStringLength());
        }
        records.push_back(record);
    }
    return records;
}

class LogUploaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        uploader = std::make_unique<LogUploader>(server.url(kPath), "guid-1", "app-9");
    }

    // Flushes and returns the records of the post number `post` (0 the first).
    std::vector<UploadedRecord> flushAndRead(size_t post) {
        uploader->flush();
        // The server counts posts from its start, so post 1 needs two requests in all, and the
        // test must have caused the earlier one itself. On a time-out the empty result lets a
        // caller's ASSERT on the size stop the test.
        if (!server.waitForRequests(kPath, post + 1, kWaitMs)) {
            ADD_FAILURE() << "no post " << post;
            return {};
        }
        return recordsOf(server.requests()[post]);
    }

    // Declared before the uploader, so destroyed after it: the uploader's destructor may still be
    // sending and needs the server alive.
    HttpTestServer server;
    std::unique_ptr<LogUploader> uploader;
};

} // namespace

TEST_F(LogUploaderTest, TwentyRecordsMakeOnePostOfTwentyJsonLines) {
    std::vector<std::string> texts;
    for (int i = 0; i < 20; ++i)
        texts.push_back("line " + std::to_string(i) + " \"quoted\" back\\slash\n\ttab\x01\x1f end");
    for (int i = 0; i < 20; ++i)
        uploader->onLog(2 + i % 3, texts[i].c_str(), "room/Channel \"x\".cpp", "fn", 100 + i);
    // Nothing has called flush: the twentieth record itself sets off the post. The levels cycle
    // through 2, 3 and 4, all high enough for upload, so all twenty count.
    ASSERT_TRUE(server.waitForRequests(kPath, 1, kWaitMs));

    const auto request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_NE(request.header("content-type"), "application/json");
    EXPECT_EQ(request.body.substr(0, 2), "\x1f\x8b");
    const auto records = recordsOf(request);
    ASSERT_EQ(records.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const auto& record = records[i];
        EXPECT_EQ(record.keys, kKeys);
        EXPECT_EQ(record.values.at("log"), texts[i]);
        EXPECT_EQ(record.values.at("level"), std::to_string(2 + i % 3));
        EXPECT_EQ(record.values.at("file"), "room/Channel \"x\".cpp");
        EXPECT_EQ(record.values.at("line"), std::to_string(100 + i));
        EXPECT_EQ(record.values.at("guid"), "guid-1");
        EXPECT_EQ(record.values.at("appid"), "app-9");
        EXPECT_GT(std::stoll(record.values.at("logts")), 1600000000000LL);
    }

    // The 21st waits for the next flush, which sends it alone.
    uploader->onLog(3, "twenty-first", "f.cpp", "fn", 1);
    const auto next = flushAndRead(1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].values.at("log"), "twenty-first");
}

TEST_F(LogUploaderTest, TakesChannelAndUserIdsFromTheLinePrefix) {
    struct Case {
        std::string msg;
        std::string log;
        std::string cid;
        std::string uid;
    };
    // The expected values give the rules. Ids are looked for in the whole text, behind the marker
    // too: the fourth row takes uid u1 before it and cid c9 after it. Blanks after the colon are
    // skipped and the value runs to the next whitespace, so in the sixth row the marker itself
    // becomes the cid. The log member loses the prefix only if a blank precedes the marker. A
    // missing id is sent as an empty string.
    const std::vector<Case> cases = {
        {"cid: 42 uid: u7 [logAddEnd]hello", "hello", "42", "u7"},
        {"joined cid:abc", "joined cid:abc", "abc", ""},
        {"publish ok cid:room1 uid:u2", "publish ok cid:room1 uid:u2", "room1", "u2"},
        {"uid:u1 [logAddEnd]moved to cid:\tc9\n", "moved to cid:\tc9\n", "c9", "u1"},
        {"cid:r5 uid:u5 [logAddEnd]", "", "r5", "u5"},
        {"cid: \t [logAddEnd]", "", "[logAddEnd]", ""},  // an empty prefix value: the whole text
        {"[logAddEnd]x", "[logAddEnd]x", "", ""},          // no blank before the marker
        {"no ids at all", "no ids at all", "", ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].msg);
        uploader->onLog(3, cases[i].msg.c_str(), "f.cpp", "fn", 1);
        // Each case fills exactly one post, so the case index is also the post index.
        const auto records = flushAndRead(i);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].values.at("log"), cases[i].log);
        EXPECT_EQ(records[0].values.at("cid"), cases[i].cid);
        EXPECT_EQ(records[0].values.at("uid"), cases[i].uid);
    }
}

TEST_F(LogUploaderTest, CutsLongMessagesAndPaths) {
    const std::string longMsg(3000, 'm');
    const std::string longFile(1500, 'f');
    uploader->onLog(2, longMsg.c_str(), longFile.c_str(), "fn", 1);
    // Null text, path and function still make a record; its log member is sent as an empty string.
    uploader->onLog(2, nullptr, nullptr, nullptr, 2);
    const auto records = flushAndRead(0);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].values.at("log"), longMsg.substr(0, 2047));
    EXPECT_EQ(records[0].values.at("file"), longFile.substr(0, 1023));
    EXPECT_EQ(records[1].values.at("log"), "");
}

TEST_F(LogUploaderTest, CutsAtACharacterBoundarySoEachLineStaysValidUtf8) {
    // A letter of two bytes straddling the 2047-byte bound goes whole; so does a sign of
    // three bytes straddling the 1023-byte bound of the path.
    const std::string msg = std::string(2046, 'm') + "\xC3\xA9" + "tail";
    // 1021 + 3 = 1024 bytes, one over the bound of 1023, so a plain cut would keep two of the
    // sign's three bytes. In msg the letter takes bytes 2047 and 2048, so only the 2046 before it
    // remain.
    const std::string file = std::string(1021, 'f') + "\xE2\x82\xAC";
    uploader->onLog(2, msg.c_str(), file.c_str(), "fn", 1);
    uploader->flush();
    ASSERT_TRUE(server.waitForRequests(kPath, 1, kWaitMs));
    std::string text;
    ASSERT_TRUE(gunzip(server.requests()[0].body, text));
    rapidjson::Document doc;
    // recordsOf is bypassed because RapidJSON checks UTF-8 only with this flag. The length leaves
    // out the newline that ends the single line.
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size() - 1);
    ASSERT_FALSE(doc.HasParseError()) << "offset " << doc.GetErrorOffset();
    EXPECT_EQ(std::string(doc["log"].GetString(), doc["log"].GetStringLength()),
              std::string(2046, 'm'));
    EXPECT_EQ(std::string(doc["file"].GetString(), doc["file"].GetStringLength()),
              std::string(1021, 'f'));
}

TEST_F(LogUploaderTest, UploadsLevelTwoAndAboveOnly) {
    for (int level : {-1, 0, 1, 2, 3, 4, 7})
        uploader->onLog(level, ("level " + std::to_string(level)).c_str(), "f.cpp", "fn", level);
    const auto records = flushAndRead(0);
    std::vector<std::string> levels;
    for (const auto& record : records)
        levels.push_back(record.values.at("level"));
    EXPECT_EQ(levels, (std::vector<std::string>{"2", "3", "4", "7"}));
}

TEST_F(LogUploaderTest, AFlushWithoutRecordsPostsNothing) {
    uploader->flush();
    uploader->onLog(1, "below the upload level", "f.cpp", "fn", 1);
    uploader->flush();
    uploader->onLog(2, "kept", "f.cpp", "fn", 1);
    const auto records = flushAndRead(0);  // posts run in order: an empty one would come first
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].values.at("log"), "kept");
    EXPECT_EQ(server.requestCount(kPath), 1u);
}

TEST_F(LogUploaderTest, BatchesBeyondTheCapOfUnansweredPostsAreDropped) {
    // A service that holds every post: the batches queue behind the first one up to the cap.
    server.setStalled(kPath, true);
    const uint32_t cap = LogUploader::kMaxPostsInFlight;
    // Batches 0 to cap - 1 are taken, the held one included; the last four find the cap reached
    // and are discarded, so the oldest survive, not the newest.
    for (uint32_t i = 0; i < cap + 4; ++i) {
        uploader->onLog(3, ("batch " + std::to_string(i)).c_str(), "f.cpp", "fn", 1);
        uploader->flush();
    }
    ASSERT_TRUE(server.waitForRequests(kPath, 1, kWaitMs));
    server.setStalled(kPath, false);
    ASSERT_TRUE(server.waitForRequests(kPath, cap, kWaitMs));
    // Once answered, posting goes on; the dropped batches never come.
    uploader->onLog(3, "after", "f.cpp", "fn", 1);
    const auto last = flushAndRead(cap);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].values.at("log"), "after");
    EXPECT_EQ(server.requestCount(kPath), cap + 1);
    for (uint32_t i = 0; i < cap; ++i) {
        const auto records = recordsOf(server.requests()[i]);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].values.at("log"), "batch " + std::to_string(i));
    }
}

TEST_F(LogUploaderTest, TheLastFlushIsSentBeforeDeletionReturns) {
    uploader->onLog(3, "one", "f.cpp", "fn", 1);
    uploader->onLog(3, "two", "f.cpp", "fn", 2);
    uploader->flush();
    uploader->onLog(3, "never flushed", "f.cpp", "fn", 3);
    // The destructor must finish the flushed post before it returns. The count is then read
    // without waiting, so a post arriving later fails the test, and the unflushed record must be
    // absent.
    uploader.reset();
    ASSERT_EQ(server.requestCount(kPath), 1u);
    const auto records = recordsOf(server.requests()[0]);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].values.at("log"), "two");
}

// A service that takes the posts and never answers must not hold the deletion (and so a
// release) for the post time-out: the batches still in flight are aborted.
TEST_F(LogUploaderTest, AServiceThatNeverAnswersDoesNotHoldTheDeletion) {
    server.setStalled(kPath, true);
    for (int i = 0; i < 3; ++i) {
        uploader->onLog(3, ("held " + std::to_string(i)).c_str(), "f.cpp", "fn", 1);
        uploader->flush();
    }
    // The clock starts only once the server holds a post, so the deletion meets a request truly in
    // flight.
    ASSERT_TRUE(server.waitForRequests(kPath, 1, kWaitMs));
    const auto start = std::chrono::steady_clock::now();
    uploader.reset();
    // A third of the time-out tells an abort apart from a deletion that waits the post out.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(LogUploader::kPostTimeoutSec / 3));
    // The batches queued behind the held one were dropped unsent.
    server.setStalled(kPath, false);
    EXPECT_EQ(server.requestCount(kPath), 1u);
}

TEST_F(LogUploaderTest, FlushesFromInsideTheLogManagerWithoutLogging) {
    releaseLogMgr();
    setLoggerMask(0);
    getLogMgr()->addSink(uploader.get());
    // Anything logged from the flush would deadlock on the log mutex held around the sink.
    for (int i = 0; i < 20; ++i)
        ORVO_LOG(kLogWarning, "warning %d cid:c1 uid:u1", i);
    ORVO_LOG(kLogDebug, "not uploaded");
    ASSERT_TRUE(server.waitForRequests(kPath, 1, kWaitMs));
    // The manager was given a bare pointer while the fixture owns the uploader, so the sink is
    // taken out before the fixture destroys it.
    getLogMgr()->removeSink(uploader.get());
    releaseLogMgr();

    const auto records = recordsOf(server.requests()[0]);
    ASSERT_EQ(records.size(), 20u);
    EXPECT_EQ(records[19].values.at("cid"), "c1");
    EXPECT_EQ(records[19].values.at("level"), "3");
    EXPECT_NE(records[19].values.at("log").find("warning 19"), std::string::npos);
}
