/*
 * Pins the logger's behaviour, from the layout of a line up to many threads and forked processes
 * writing one file. The fixture tests point the process-wide settings at a new log file, let a log
 * call or getLogMgr create the manager, then read the file back or look at what a sink received. A
 * manager keeps the level and path it was created with, so a change of these settings shows only
 * after releaseLogMgr and a new manager. The later tests take sinks away, release managers, fork
 * and swap files while lines are being written.
 */
#include "OrvoLogSettings.h"
#include "logger/LogFile.h"
#include "logger/LogLineFormat.h"
#include "logger/LogSettings.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "tests/support/FileContents.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <locale>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orvo;

namespace {

// A manager opens its output with this banner, but a roll-over does not write it again; the size
// limit test notices a restart by its absence.
constexpr char kBegins[] = "--------------------------- log begins -----------------------------------";
constexpr char kEnds[] = "--------------------------- log ends -----------------------------------";

// Owns copies of the texts, so a record stays readable after the call whose pointers it was made
// from.
struct SinkRecord {
    int level;
    std::string msg;
    std::string file;
    std::string func;
    int line;
};

// Logging threads may call onLog while the test thread reads, so both sides take the mutex.
class RecordingSink : public SdkLogSink {
public:
    void onLog(int level, const char* msg, const char* file, const char* func, int line) override {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back({level, msg, file, func, line});
    }
    // Hands out a copy, which the caller can walk without holding the lock.
    std::vector<SinkRecord> records() {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }

private:
    std::mutex mutex_;
    std::vector<SinkRecord> records_;
};

// The line break at the end of the text adds no empty last line: "a\nb\n" gives two lines, and an
// empty text gives none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A text that is already as wide as the column comes back uncut; "ab" in a width of 5 gets three
// spaces in front.
std::string padLeft(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string bodyOf(const std::string& time, long tid, const char* file, const char* func, int line,
                   const char* msg) {
    std::string body;
    appendLogBody(body, time, tid, file, func, line, msg);
    return body;
}

// Each test gets its own log file (file output only) and no manager at start.
class LogMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old manager has to go first: it would keep its own path and level whatever the
        // settings below say.
        releaseLogMgr();
        setLoggerMask(LogMgr::kFileBit);
        setLogFilePath(logFile_.c_str());
        setLogFileSize(kDefaultLogFileSize);
        setLogLevel(kSdkLogTrace);
    }
    void TearDown() override { releaseLogMgr(); }

    std::vector<std::string> fileLines() const { return linesOf(readFile(logFile_)); }

    // Has to stay declared before logFile_, whose initializer asks it for a path.
    ScratchFolder folder_{"orvo_log"};
    // Neither "missing" nor "level" exists at the start, so opening the log includes making both
    // folders.
    const std::string logFile_ = folder_.file("missing/level/test.log");
};

} // namespace

// Runs first in this program: nothing has changed the settings yet.
TEST(LogSettingsTest, DefaultsBeforeAnyChange) {
    const LogSettings settings = currentLogSettings();
    EXPECT_EQ(settings.loggerMask, 3u);
    EXPECT_EQ(settings.logFilePath, "./log/orvokit.log");
    // This is 100 * 1024 * 1024 bytes, or 100 MiB.
    EXPECT_EQ(settings.logFileSize, 104857600u);
    EXPECT_EQ(settings.logLevel, 0);
}

TEST(LogLineFormatTest, NormalizesSeparatorRuns) {
    // A run is a repetition of the same separator. In "a/\b" two different ones stand side by
    // side, so neither is dropped and the result has two slashes.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {".\\log\\orvokit.log", "./log/orvokit.log"},
        {"a//b///c", "a/b/c"},
        {"a\\\\b", "a/b"},
        {"a/\\b", "a//b"},
        {"\\\\server\\share\\x.log", "/server/share/x.log"},
        {"plain.log", "plain.log"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeLogPath(c.in), c.out) << c.in;
    EXPECT_EQ(normalizeLogPath(nullptr), "");
}

TEST(LogLineFormatTest, TimeColumnsInLocalTime) {
    // The value is copied because setenv below may invalidate the pointer from getenv, and hadTz
    // keeps an unset variable apart from an empty one.
    const std::string savedTz = std::getenv("TZ") ? std::getenv("TZ") : "";
    const bool hadTz = std::getenv("TZ") != nullptr;
    // 2026-03-04 05:06:07.089 UTC
    const auto instant = std::chrono::system_clock::time_point(std::chrono::milliseconds(1772600767089LL));
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(formatLogTime(instant), "03-04 05:06:07:089");
    // POSIX counts this offset westward, so minus ten puts local time ahead: 05:06 UTC reads
    // 15:06.
    setenv("TZ", "XYZ-10", 1);  // ten hours east of UTC
    tzset();
    EXPECT_EQ(formatLogTime(instant), "03-04 15:06:07:089");
    // Nine hours after 15:06 is past midnight, so the day column has to move on as well.
    EXPECT_EQ(formatLogTime(instant + std::chrono::hours(9)), "03-05 00:06:07:089");
    if (hadTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The current time is worked out once a second per thread: every text must still be the clock's,
// to the millisecond, on any thread.
TEST(LogLineFormatTest, CurrentTimeIsTheClockToTheMillisecond) {
    using namespace std::chrono;
    // Brackets every text between two clock readings and accepts it if it equals one of the
    // milliseconds from the first to the second. It stops after five different texts, or after
    // 20000 rounds if the clock hardly moves.
    const auto check = [] {
        std::vector<std::string> seen;
        for (int i = 0; i < 20000 && seen.size() < 5; ++i) {
            // Without rounding down, a reading of 7.9 ms followed by one of 8.1 ms would try only
            // millisecond 7 and reject a correct text for 8.
            const auto before = floor<milliseconds>(system_clock::now());
            const std::string text(currentLogTime());
            const auto after = system_clock::now();
            bool matched = false;
            for (auto at = before; at <= after && !matched; at += milliseconds(1))
                matched = text == formatLogTime(at);
            ASSERT_TRUE(matched) << text << " is not the clock's " << formatLogTime(before);
            if (seen.empty() || seen.back() != text)
                seen.push_back(text);
        }
    };
    check();
    std::thread other(check);
    other.join();
}

TEST(LogLineFormatTest, BodyColumns) {
    const std::string time = "12-31 23:59:58:007";
    std::string tagged = "[W]";
    appendLogBody(tagged, time, 7, "main.cpp", "run", 1, "msg");
    // The body is appended, so the tag already in the string stays in front. The thread id is
    // right-aligned in 6 columns, and the file, function and line together in 65.
    EXPECT_EQ(tagged, "[W][12-31 23:59:58:007][     7] " + padLeft("main.cpp[run(1)]", 65) + "msg");
    // With 70 letters the place column comes to 80 characters, wider than its 65, and must be
    // written whole with no padding.
    const std::string longFunc(70, 'f');
    // The file is cut to what follows its last '/'; a backslash does not count as a separator
    // here, so "a\b.cpp" stays whole. An eight-digit thread id widens its column instead of losing
    // digits.
    const struct {
        long tid;
        const char* file;
        std::string func;
        int line;
        std::string expected;
    } cases[] = {
        {4711, "room/OrvoEngineImpl.cpp", "joinChannel", 42,
         "[12-31 23:59:58:007][  4711] " + padLeft("OrvoEngineImpl.cpp[joinChannel(42)]", 65) + "msg"},
        {7, "main.cpp", "run", 1, "[12-31 23:59:58:007][     7] " + padLeft("main.cpp[run(1)]", 65) + "msg"},
        {12345678, "a\\b.cpp", "f", 9, "[12-31 23:59:58:007][12345678] " + padLeft("a\\b.cpp[f(9)]", 65) + "msg"},
        {1, "x/y.cpp", longFunc, 3, "[12-31 23:59:58:007][     1] y.cpp[" + longFunc + "(3)]msg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bodyOf(time, c.tid, c.file, c.func.c_str(), c.line, "msg"), c.expected) << c.file;
    EXPECT_STREQ(logLevelTag(0), "[D]");
    EXPECT_STREQ(logLevelTag(1), "[D]");
    EXPECT_STREQ(logLevelTag(2), "[I]");
    EXPECT_STREQ(logLevelTag(3), "[W]");
    EXPECT_STREQ(logLevelTag(4), "[E]");
    // Levels outside 0 to 4 have no tag.
    EXPECT_EQ(logLevelTag(5), nullptr);
    EXPECT_EQ(logLevelTag(-1), nullptr);
}

// A text from outside (a user id, a server's URL) must not end its line and forge the next one.
TEST(LogLineFormatTest, ControlCharactersOfTheMessageAreWrittenAsEscapes) {
    const std::string time = "12-31 23:59:58:007";
    const std::string head = "[12-31 23:59:58:007][     7] " + padLeft("main.cpp[run(1)]", 65);
    // Line feed and carriage return get their short escapes and the other control characters here
    // two hex digits, while tab, quotes and backslash pass unchanged.
    const struct {
        const char* msg;
        const char* expected;
    } cases[] = {
        {"uid=u1\n[E][12-31 23:59:59:000] forged", "uid=u1\\n[E][12-31 23:59:59:000] forged"},
        {"a\r\nb", "a\\r\\nb"},
        {"\x1b[2Jclear", "\\x1b[2Jclear"},
        {"\x01\x1f", "\\x01\\x1f"},
        {"tab\tstays, quotes \"and\" backslash \\ too", "tab\tstays, quotes \"and\" backslash \\ too"},
        {"\n", "\\n"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bodyOf(time, 7, "main.cpp", "run", 1, c.msg), head + c.expected) << c.msg;
}

TEST_F(LogMgrTest, WrittenLinePinsEveryColumn) {
    getLogMgr()->printLog(kSdkLogInfo, "hello world", "tests/foundation/LogMgrTest.cpp", "TestBody", 77);
    const auto lines = fileLines();
    // One line is the opening banner, the other the message.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kBegins);

    const std::regex timePattern(R"(^\[I\]\[(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d):(\d\d\d)\])");
    std::smatch time;
    ASSERT_TRUE(std::regex_search(lines[1], time, timePattern)) << lines[1];
    EXPECT_LE(std::stoi(time[1]), 12);
    EXPECT_LE(std::stoi(time[2]), 31);
    EXPECT_LE(std::stoi(time[3]), 23);
    // The pattern is anchored at the start, so the match length is where the thread id column
    // begins. From there on the line is compared exactly.
    const std::string rest = lines[1].substr(time.length());
    char tid[16];
    // Built with the kernel's id of the calling thread, which is what the line must show.
    std::snprintf(tid, sizeof(tid), "[%6ld] ", static_cast<long>(gettid()));
    EXPECT_EQ(rest, std::string(tid) + padLeft("LogMgrTest.cpp[TestBody(77)]", 65) + "hello world");
}

TEST_F(LogMgrTest, LevelThresholdAndSinksSeeEveryLevel) {
    // Set before the first getLogMgr, since the manager takes its level when it is created.
    setLogLevel(kSdkLogInfo);
    RecordingSink sink;
    getLogMgr()->addSink(&sink);
    const struct {
        int level;
        const char* tag;  // null: not written
    } cases[] = {{-1, nullptr}, {0, nullptr}, {1, nullptr}, {2, "[I]"}, {3, "[W]"}, {4, "[E]"}, {5, nullptr}, {7, nullptr}};
    // The level is also used in the message and as the line number, so that each record can be
    // traced to its case.
    for (const auto& c : cases)
        getLogMgr()->printLog(c.level, ("level " + std::to_string(c.level)).c_str(), "dir/file.cpp", "fn", c.level);

    std::vector<std::string> written;
    // Keeps the test's own lines and leaves out the banner.
    for (const auto& line : fileLines())
        if (line.find("level ") != std::string::npos)
            written.push_back(line);
    size_t next = 0;
    for (const auto& c : cases) {
        if (!c.tag)
            continue;
        ASSERT_LT(next, written.size());
        EXPECT_EQ(written[next].substr(0, 3), c.tag);
        EXPECT_NE(written[next].find("level " + std::to_string(c.level)), std::string::npos);
        ++next;
    }
    // Equality here means that no line was written beyond the cases that have a tag.
    EXPECT_EQ(next, written.size());

    const auto records = sink.records();
    // All eight calls reach the sink, including those below the threshold and those with no tag:
    // the level filter applies to the file output alone.
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].level, cases[i].level);
        EXPECT_EQ(records[i].msg, "level " + std::to_string(cases[i].level));
        EXPECT_EQ(records[i].file, "dir/file.cpp");  // the full path, not the base name
        EXPECT_EQ(records[i].func, "fn");
        EXPECT_EQ(records[i].line, cases[i].level);
    }
    // The manager was given a pointer to a local object, so it has to drop it before the test
    // returns.
    getLogMgr()->removeSink(&sink);
}

TEST_F(LogMgrTest, SinkAddedTwiceIsCalledTwiceUntilRemovedOnce) {
    RecordingSink sink;
    LogMgr* manager = getLogMgr();
    manager->addSink(&sink);
    manager->addSink(&sink);
    // A null sink is ignored: the next message still makes exactly two records.
    manager->addSink(nullptr);
    manager->printLog(kSdkLogInfo, "one", "f.cpp", "fn", 1);
    EXPECT_EQ(sink.records().size(), 2u);
    manager->removeSink(&sink);
    manager->printLog(kSdkLogInfo, "two", "f.cpp", "fn", 2);
    // One removal takes away one of the two registrations, so the second message adds a single
    // record: 2 + 1 = 3.
    EXPECT_EQ(sink.records().size(), 3u);
    manager->removeSink(&sink);
    manager->removeSink(&sink);  // absent: nothing happens
    manager->printLog(kSdkLogInfo, "three", "f.cpp", "fn", 3);
    EXPECT_EQ(sink.records().size(), 3u);
}

TEST_F(LogMgrTest, BannersAndANewManagerAfterRelease) {
    RecordingSink sink;
    ORVO_LOG(kLogInfo, "first %d", 1);
    getLogMgr()->addSink(&sink);
    // Deliberately leaves the sink registered, to show that a release drops it with the manager.
    releaseLogMgr();
    ORVO_LOG(kLogInfo, "second %d", 2);  // a new manager, without the old sinks
    EXPECT_TRUE(sink.records().empty());

    const auto lines = fileLines();
    // The file is continued, not emptied, by the second manager: banner, first line and end
    // banner, then a new banner and the second line.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], kBegins);
    EXPECT_NE(lines[1].find("first 1"), std::string::npos);
    EXPECT_EQ(lines[2], kEnds);
    EXPECT_EQ(lines[3], kBegins);
    EXPECT_NE(lines[4].find("second 2"), std::string::npos);
}

TEST_F(LogMgrTest, FrontEndLevelsAndFormatting) {
    setLogLevel(kSdkLogTrace);
    RecordingSink sink;
    getLogMgr()->addSink(&sink);
    // Far longer than a usual log line, to show that formatting does not cut a message.
    const std::string longText(3000, 'x');
    ORVO_LOG(kLogDebug, "debug %s", "a");
    ORVO_LOG(kLogInfo, "info %d", 2);
    ORVO_LOG(kLogWarning, "warning %.1f", 1.5);
    ORVO_LOG(kLogError, "error %s", longText.c_str());
    // The front end passes on its own levels 0 to 3 and drops the rest, so these two calls leave
    // no record.
    ORVO_LOG(-1, "dropped");
    ORVO_LOG(4, "dropped");

    const auto records = sink.records();
    ASSERT_EQ(records.size(), 4u);
    // Front-end levels arrive one higher than they were given: debug becomes 1 and error becomes
    // 4.
    EXPECT_EQ(records[0].level, 1);
    EXPECT_EQ(records[0].msg, "debug a");
    EXPECT_EQ(records[1].level, 2);
    EXPECT_EQ(records[1].msg, "info 2");
    EXPECT_EQ(records[2].level, 3);
    EXPECT_EQ(records[2].msg, "warning 1.5");
    EXPECT_EQ(records[3].level, 4);
    EXPECT_EQ(records[3].msg, "error " + longText);
    EXPECT_EQ(records[0].file, "tests/foundation/LogMgrTest.cpp");
    EXPECT_EQ(records[0].func, "TestBody");

    const auto lines = fileLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].substr(0, 3), "[D]");
    EXPECT_EQ(lines[2].substr(0, 3), "[I]");
    EXPECT_EQ(lines[3].substr(0, 3), "[W]");
    EXPECT_EQ(lines[4].substr(0, 3), "[E]");
    EXPECT_NE(lines[4].find("LogMgrTest.cpp[TestBody("), std::string::npos);
    getLogMgr()->removeSink(&sink);
}

TEST_F(LogMgrTest, DroppedFrontEndLevelCreatesNoManager) {
    ORVO_LOG(7, "never");
    // Not even the opening banner may have reached the file.
    EXPECT_TRUE(readFile(logFile_).empty());
}

TEST_F(LogMgrTest, AMessageWithLineBreaksIsOneLineInTheFileAndWholeForTheSinks) {
    RecordingSink sink;
    getLogMgr()->addSink(&sink);
    getLogMgr()->printLog(kSdkLogInfo, "user u1\n[E]forged\r\n", "x.cpp", "f", 1);
    getLogMgr()->removeSink(&sink);
    const auto lines = fileLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("user u1\\n[E]forged\\r\\n"), std::string::npos) << lines[1];
    ASSERT_EQ(sink.records().size(), 1u);
    EXPECT_EQ(sink.records()[0].msg, "user u1\n[E]forged\r\n") << "sinks get the text as given";
}

TEST_F(LogMgrTest, StatementHandsItsWholeTextToTheManager) {
    RecordingSink sink;
    getLogMgr()->addSink(&sink);
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] Engine::join channelId=" << "room1" << " uid=" << 42 << " on=" << true;
    const auto records = sink.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, kSdkLogInfo);
    // The bool appears as 1 because a new stream has no boolalpha set.
    EXPECT_EQ(records[0].msg, "[invoke] Engine::join channelId=room1 uid=42 on=1");
    EXPECT_EQ(records[0].file, "tests/foundation/LogMgrTest.cpp");
    EXPECT_EQ(records[0].func, "TestBody");
    // If the mutex is free, try_lock takes it, the comma expression gives it back and the result
    // is false; if a statement still held it, the result would be true and the check would fail.
    EXPECT_FALSE(gLogMutex.try_lock() ? (gLogMutex.unlock(), false) : true);  // released again
    getLogMgr()->removeSink(&sink);
}

namespace {

// Groups thousands, so a line shows which locale formatted it.
class ThousandsPunct : public std::numpunct<char> {
protected:
    char do_thousands_sep() const override { return ','; }
    // The character with value 3, not the digit, asks for groups of three digits.
    std::string do_grouping() const override { return "\3"; }
};

// Completes a log statement of its own while the caller's statement is still being put together,
// then returns a piece of text for that outer one.
std::string loggedInside() {
    ORVO_LOG_LINE(kSdkLogInfo) << "inner " << 5;
    return "x";
}

} // namespace

// A thread's statements share their stream: each must still format as a new stream would,
// whatever the one before left behind, and a statement inside another's arguments gets its own.
TEST_F(LogMgrTest, EveryStatementFormatsAsANewStream) {
    RecordingSink sink;
    getLogMgr()->addSink(&sink);
    // The long text is followed by a short one, which must not carry any of it along.
    const std::string longText(40000, 'L');
    const char* const nullText = nullptr;
    ORVO_LOG_LINE(kSdkLogInfo) << std::hex << 255;
    ORVO_LOG_LINE(kSdkLogInfo) << 255;
    // The trailing manipulator changes nothing in this line, but if it lasted, the next statement
    // would print 3.141590 instead of 3.14159.
    ORVO_LOG_LINE(kSdkLogInfo) << std::setprecision(2) << 3.14159 << std::fixed;
    ORVO_LOG_LINE(kSdkLogInfo) << 3.14159;
    // Leaves a fill character and an unused width behind. The next line must pad with spaces again
    // and come out as two spaces and a 7.
    ORVO_LOG_LINE(kSdkLogInfo) << std::setw(5) << std::setfill('*') << 7 << std::setw(9);
    ORVO_LOG_LINE(kSdkLogInfo) << std::setw(3) << 7 << std::left;
    ORVO_LOG_LINE(kSdkLogInfo) << std::boolalpha << true << std::showpos << std::uppercase;
    // Leftovers of the line before would turn this into "true +1 +11259375".
    ORVO_LOG_LINE(kSdkLogInfo) << true << ' ' << 1 << ' ' << 0xabcdefULL;
    // Inserting a null text puts the stream into a failed state, which swallows "after". The
    // following statement shows that the failure is cleared.
    ORVO_LOG_LINE(kSdkLogInfo) << "lost: " << nullText << "after";
    ORVO_LOG_LINE(kSdkLogInfo) << "next";
    // The inner statement finishes first, so its record comes before the outer one, and the outer
    // text must come through undisturbed.
    ORVO_LOG_LINE(kSdkLogInfo) << "outer " << loggedInside() << " end";
    ORVO_LOG_LINE(kSdkLogInfo) << longText;
    ORVO_LOG_LINE(kSdkLogInfo) << "short";
    // The locale takes over ownership of the facet, so there is nothing to delete. A new stream
    // picks up the global locale, hence the shared one must follow this change and the change
    // back.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new ThousandsPunct));
    ORVO_LOG_LINE(kSdkLogInfo) << 1234567;
    std::locale::global(saved);
    ORVO_LOG_LINE(kSdkLogInfo) << 1234567;
    getLogMgr()->removeSink(&sink);

    const char* const expected[] = {"ff", "255", "3.1", "3.14159", "****7", "  7", "true", "1 1 11259375",
                                    "lost: ", "next", "inner 5", "outer x end", longText.c_str(),
                                    "short", "1,234,567", "1234567"};
    const auto records = sink.records();
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].msg, expected[i]) << "statement " << i;
}

// The thread id is asked once per thread; a forked child is a thread of its own.
TEST_F(LogMgrTest, AForkedChildWritesItsOwnThreadId) {
    // Logging before the fork makes the parent's thread id known already, so a remembered value
    // carried into the child would show up as the wrong id.
    ORVO_LOG(kLogInfo, "the parent");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ORVO_LOG(kLogInfo, "the child");
        // Ends the child without destructors or the rest of the test program, which belong to the
        // parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto idOf = [](long id) {
        char text[16];
        std::snprintf(text, sizeof(text), "[%6ld] ", id);
        return std::string(text);
    };
    const auto lines = fileLines();
    // The banner and one line from each process. The child leaves without a release, so there is
    // no end banner.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(idOf(gettid())), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("the parent"), std::string::npos);
    // The child's single thread has the same id as its process, which is the value fork returned.
    EXPECT_NE(lines[2].find(idOf(child)), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("the child"), std::string::npos);
}

TEST_F(LogMgrTest, SetLevelCreatesTheManagerWithThePreviousLevel) {
    // The call creates the manager before it stores the new level, so that manager still works
    // with the fixture's level 0 while the settings already say 3.
    setSdkLogLevel(3);
    EXPECT_EQ(currentLogSettings().logLevel, 3);
    LogMgr* manager = getLogMgr();
    EXPECT_EQ(manager->level(), 0);
    ORVO_LOG(kLogDebug, "still written");
    const ScratchFolder other("orvo_log_other");
    // Changes the stored path but not the open manager, whose later lines stay in the first file.
    setSdkLogFile(other.file("other.log").c_str());
    EXPECT_EQ(getLogMgr()->logFile(), logFile_);
    ORVO_LOG(kLogDebug, "also here");

    const auto lines = fileLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kBegins);
    EXPECT_NE(lines[1].find("still written"), std::string::npos);
    EXPECT_NE(lines[2].find("also here"), std::string::npos);

    // Only the manager created after this release picks up the level 3 and the other path.
    releaseLogMgr();
    EXPECT_EQ(getLogMgr()->level(), 3);
    EXPECT_EQ(getLogMgr()->logFile(), other.file("other.log"));
}

TEST_F(LogMgrTest, EnableLoggersStoresTheComplementWhenDisabling) {
    setSdkEnableLoggers(2, false);
    // Disabling stores the complement of the argument instead of clearing a bit in the current
    // mask. After 2 and then 1 are disabled the mask is ~1, in which bit 2 is set again.
    EXPECT_EQ(currentLogSettings().loggerMask, ~2u);
    setSdkEnableLoggers(1, false);
    EXPECT_EQ(currentLogSettings().loggerMask, ~1u);
    setSdkEnableLoggers(1, true);  // console only
    ::testing::internal::CaptureStdout();
    ORVO_LOG(kLogInfo, "to the console");
    // Pushes out anything still buffered in std::cout before the capture ends.
    std::cout.flush();
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find(kBegins), std::string::npos);
    EXPECT_NE(console.find("to the console"), std::string::npos);
    EXPECT_TRUE(readFile(logFile_).empty());
}

TEST_F(LogMgrTest, NullOrEmptyFilePathIsIgnored) {
    setSdkLogFile(nullptr);
    setSdkLogFile("");
    EXPECT_EQ(currentLogSettings().logFilePath, logFile_);
    // The path is normalized before it is stored, so both kinds of doubled separators end up as
    // single slashes.
    setSdkLogFile("a\\\\b//c.log");
    EXPECT_EQ(currentLogSettings().logFilePath, "a/b/c.log");
}

TEST_F(LogMgrTest, FileStartsAgainAtItsSizeLimit) {
    constexpr uint32_t kLimit = 4096;
    setSdkLogFileSize(kLimit);
    const std::string payload(60, 'p');
    // Stays at -1 until a restart is seen, then counts the lines logged after it.
    int linesAfterRestart = -1;
    // A line takes about 167 bytes: 32 for tag, time and thread id, 65 for the place, 69 for the
    // message and 1 for the line break. Some 24 of them fill 4096 bytes, so 500 rounds are ample.
    for (int i = 0; i < 500 && linesAfterRestart < 3; ++i) {
        ORVO_LOG(kLogInfo, "line %03d %s", i, payload.c_str());
        const std::string text = readFile(logFile_);
        ASSERT_LT(text.size(), kLimit) << "after line " << i;
        if (linesAfterRestart >= 0)
            ++linesAfterRestart;
        else if (text.find("log begins") == std::string::npos)
            linesAfterRestart = 0;
    }
    ASSERT_EQ(linesAfterRestart, 3) << "the file never started again";
    const auto lines = fileLines();
    // Three lines logged after the restart leave exactly three in the file, so the roll-over left
    // it empty: the line that met the limit is not kept.
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines)
        EXPECT_NE(line.find(payload), std::string::npos) << line;
}

// The file is taken as it is, not as this manager wrote it: a file that holds lines already when it
// is opened counts them, and a file something else emptied is not emptied again before it is full.
TEST_F(LogMgrTest, RollOverCountsWhatTheFileReallyHolds) {
    constexpr uint32_t kLimit = 4096;
    setSdkLogFileSize(kLimit);
    const std::string payload(100, 'p');
    // Logs until the file has reached the given size, checking after each line that it stays under
    // the limit. The counter is passed by reference, so line numbers run on from one call to the
    // next.
    const auto logUntil = [&](size_t size, int& next) {
        while (readFile(logFile_).size() < size) {
            ORVO_LOG(kLogInfo, "line %03d %s", next++, payload.c_str());
            ASSERT_LT(readFile(logFile_).size(), kLimit) << "after line " << next - 1;
        }
    };
    int next = 0;
    logUntil(3000, next);
    // Empties the file without the manager's knowledge. A manager that added up its own bytes
    // would still count about 3000, restart after a few more lines and lose the first ones.
    ASSERT_EQ(truncate(logFile_.c_str(), 0), 0);
    char firstAfterEmptying[16];
    // Holds the number of the next line, which has to be the first one in the file at the end of
    // the second filling.
    std::snprintf(firstAfterEmptying, sizeof(firstAfterEmptying), "line %03d ", next);
    logUntil(3000, next);
    auto lines = fileLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find(firstAfterEmptying), std::string::npos)
        << "lines were lost: " << lines.front();

    releaseLogMgr();  // the next manager opens a file about three quarters full
    ASSERT_GT(readFile(logFile_).size(), 3000u);
    // Fifteen lines of about 208 bytes make 3120, which would fit by themselves. Only together
    // with the more than 3000 bytes already there do they force a restart.
    for (int i = 0; i < 15; ++i) {
        ORVO_LOG(kLogInfo, "again %03d %s", i, payload.c_str());
        ASSERT_LT(readFile(logFile_).size(), kLimit) << "after line " << i;
    }
    lines = fileLines();
    ASSERT_FALSE(lines.empty());
    // The first filling's lines start with "line" and these with "again", so an old line still in
    // front would mean that the file was never emptied.
    EXPECT_EQ(lines.front().find("line "), std::string::npos) << "never started again";
}

// Two writers of one file (another manager, another process with the same log path): each
// sees the other's lines in the size, so the file starts again once it is full, whoever filled it.
TEST(LogFileTest, RollOverCountsTheLinesOfAnotherWriterOfTheFile) {
    constexpr uint32_t kLimit = 4096;
    ScratchFolder folder("orvo_log");
    const std::string path = folder.file("shared.log");
    LogFile first(path, kLimit);
    LogFile second(path, kLimit);
    ASSERT_TRUE(first.isOpen());
    ASSERT_TRUE(second.isOpen());
    const std::string record(99, 'r');
    bool startedAgain = false;
    size_t largest = 0;
    // The writers take turns. Forty-two records of at least 99 bytes exceed 4096, but each writer
    // has written just 21 of them by then, so one that counted its own lines alone would let the
    // file pass the limit.
    for (int i = 0; i < 120; ++i) {
        (i % 2 == 0 ? first : second).append(record);
        const size_t size = readFile(path).size();
        ASSERT_LT(size, kLimit) << "after record " << i;
        // The file shrinks only by starting again, so a size below the largest one seen proves a
        // restart.
        startedAgain = startedAgain || size < largest;
        largest = std::max(largest, size);
    }
    EXPECT_TRUE(startedAgain);
}

// Eight threads log at once: every line is whole, and each thread's lines come in the order it
// logged them, in the file and at the sink alike.
TEST_F(LogMgrTest, ConcurrentLinesStayWholeAndInOrderPerThread) {
    RecordingSink sink;
    getLogMgr()->addSink(&sink);
    constexpr int kThreads = 8;
    constexpr int kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Alternates between the two logging macros, so the order within a thread must
                // hold across both of them.
                if (i % 2)
                    ORVO_LOG(kLogInfo, "thread %d line %d end", t, i);
                else
                    ORVO_LOG_LINE(kSdkLogInfo) << "thread " << t << " line " << i << " end";
            }
        });
    for (auto& thread : threads)
        thread.join();
    const auto records = sink.records();
    EXPECT_EQ(records.size(), static_cast<size_t>(kThreads * kLines));
    getLogMgr()->removeSink(&sink);

    // The thread number is matched as one digit, so kThreads must not go above ten.
    const std::regex message(R"(thread (\d) line (\d+) end)");
    std::vector<int> nextAtSink(kThreads, 0);
    for (const SinkRecord& record : records) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(record.msg, parts, message)) << record.msg;
        // The array holds the line number expected next from each thread; the increment moves it
        // on after the comparison. A lost, repeated or swapped line breaks the sequence.
        EXPECT_EQ(std::stoi(parts[2]), nextAtSink[std::stoi(parts[1])]++) << record.msg;
    }

    // Anchored at both ends, so a line with a piece of another thread's line in it does not match.
    const std::regex whole(
        R"(^\[I\]\[[^\]]+\]\[ *\d+\] +LogMgrTest\.cpp\[[^\]]+\]thread (\d) line (\d+) end$)");
    const auto lines = fileLines();
    // 8 * 100 messages and the opening banner make 801 lines; the loop below starts at 1 to skip
    // the banner.
    ASSERT_EQ(lines.size(), static_cast<size_t>(1 + kThreads * kLines));
    std::vector<int> nextInFile(kThreads, 0);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(lines[i], parts, whole)) << lines[i];
        EXPECT_EQ(std::stoi(parts[2]), nextInFile[std::stoi(parts[1])]++) << lines[i];
    }
    EXPECT_EQ(nextInFile, std::vector<int>(kThreads, kLines));
}

// Eight threads log at once and each finds its line in the file as soon as its call returns.
TEST_F(LogMgrTest, EachLineIsInTheFileWhenItsCallReturnsWhileOthersLog) {
    constexpr int kThreads = 8;
    constexpr int kLines = 25;
    std::atomic<int> missing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                ORVO_LOG(kLogInfo, "thread %d line %d end", t, i);
                // The line break is part of the searched text, so a line that is only partly
                // written counts as missing.
                const std::string wanted =
                    "thread " + std::to_string(t) + " line " + std::to_string(i) + " end\n";
                if (readFile(logFile_).find(wanted) == std::string::npos)
                    missing.fetch_add(1);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(missing.load(), 0);
}

namespace {

// Counts its calls, and those that come after it was removed.
class RemovalCheckingSink : public SdkLogSink {
public:
    void onLog(int, const char*, const char*, const char*, int) override {
        calls_.fetch_add(1);
        if (removed_.load())
            lateCalls_.fetch_add(1);
    }
    // To be called once removeSink has returned. A call still running at that point could then
    // count as late, so removal has to wait for calls under way.
    void markRemoved() { removed_.store(true); }
    long calls() const { return calls_.load(); }
    long lateCalls() const { return lateCalls_.load(); }

private:
    std::atomic<long> calls_{0};
    std::atomic<long> lateCalls_{0};
    std::atomic<bool> removed_{false};
};

} // namespace

// While eight threads log, a sink is removed and the manager released and made again: the sink
// is never called once its removal returned, and every line reaches a file whole, in its
// thread's order.
TEST_F(LogMgrTest, SinkRemovalAndReleaseWhileOthersLog) {
    constexpr int kThreads = 8;
    constexpr int kMostLines = 1500;  // bounds the file to read, whatever the waits take
    std::atomic<bool> stop{false};
    std::atomic<long> logged{0};
    std::atomic<int> finished{0};
    // Each thread writes its own element and the test reads them after the joins, so no lock is
    // needed.
    std::vector<int> linesOfThread(kThreads, 0);
    RemovalCheckingSink sink;
    getLogMgr()->addSink(&sink);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            int i = 0;
            for (; !stop.load() && i < kMostLines; ++i) {
                ORVO_LOG(kLogInfo, "thread %d line %d end", t, i);
                logged.fetch_add(1);
            }
            linesOfThread[t] = i;
            finished.fetch_add(1);
        });
    // Waits until the given number of further lines has been logged. It also gives up waiting when
    // every thread has reached kMostLines, since the count would not grow any more.
    const auto logMore = [&](long lines) {
        const long until = logged.load() + lines;
        return waitUntil([&] { return logged.load() >= until || finished.load() == kThreads; });
    };
    // Makes sure that the sink is in steady use when it is removed.
    ASSERT_TRUE(waitUntil([&] { return sink.calls() >= 200; }));
    getLogMgr()->removeSink(&sink);
    sink.markRemoved();
    EXPECT_TRUE(logMore(500));
    // The threads carry on during the release; the next line that finds no manager brings up a new
    // one on the same file.
    releaseLogMgr();
    EXPECT_TRUE(logMore(500));
    releaseLogMgr();
    EXPECT_TRUE(logMore(500));
    stop.store(true);
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(sink.lateCalls(), 0);

    const std::regex whole(
        R"(^\[I\]\[[^\]]+\]\[ *\d+\] +LogMgrTest\.cpp\[[^\]]+\]thread (\d) line (\d+) end$)");
    std::vector<int> nextInFile(kThreads, 0);
    for (const std::string& line : fileLines()) {
        // Each manager adds its own banners, which may stand between the lines of any threads.
        if (line == kBegins || line == kEnds)
            continue;
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, whole)) << line;
        EXPECT_EQ(std::stoi(parts[2]), nextInFile[std::stoi(parts[1])]++) << line;
    }
    // Every line a thread counted must be in the file, so none may be lost between two managers.
    EXPECT_EQ(nextInFile, linesOfThread);
}

namespace {

// Threads that log without a pause between their lines until stopped.
class NonstopLoggers {
public:
    // The threads keep a pointer to this object, so it has to stay in place until they are joined.
    explicit NonstopLoggers(int threads) {
        for (int t = 0; t < threads; ++t)
            threads_.emplace_back([this, t] {
                for (int i = 0; !stop_.load(); ++i) {
                    ORVO_LOG(kLogInfo, "thread %d line %d end", t, i);
                    logged_.fetch_add(1);
                }
            });
    }
    // Joins the threads even when a failed assertion leaves the test early; destroying a running
    // std::thread would end the program.
    ~NonstopLoggers() { stop(); }
    bool loggedAtLeast(long lines) {
        return waitUntil([&] { return logged_.load() >= lines; });
    }
    // May be called twice, as a test does it before the destructor does: threads already joined
    // are skipped.
    void stop() {
        stop_.store(true);
        for (auto& thread : threads_)
            if (thread.joinable())
                thread.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> logged_{0};
    std::vector<std::thread> threads_;
};

} // namespace

// Lines follow each other on every thread without a gap, and more threads log than there are
// cores: the release must not wait for a moment when no line is under way.
TEST_F(LogMgrTest, ReleaseReturnsWhileOthersLogWithoutPause) {
    setLogFileSize(64 * 1024);  // the threads write for as long as the release takes
    // hardware_concurrency may answer 0 when the number is unknown; the extra one still leaves a
    // thread to log.
    NonstopLoggers loggers(static_cast<int>(std::thread::hardware_concurrency()) + 1);
    ASSERT_TRUE(loggers.loggedAtLeast(1000));
    std::atomic<bool> released{false};
    // The release runs on its own thread, so that if it hangs, the wait below runs out and the
    // test reports it.
    std::thread releaser([&] {
        releaseLogMgr();
        released.store(true);
    });
    const bool returned = waitUntil([&] { return released.load(); });
    // Has to come before the join: a release that does wait for the loggers can finish only once
    // they have stopped.
    loggers.stop();
    releaser.join();
    EXPECT_TRUE(returned) << "the release waited for the threads to stop";
    ORVO_LOG(kLogInfo, "after the release");
    const auto lines = fileLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("after the release"), std::string::npos) << lines.back();
}

// A child forked while other threads write lines has only the forking thread: its lines must
// not wait for a write under way in a thread the child does not have.
TEST_F(LogMgrTest, AChildForkedWhileOthersLogWritesItsLines) {
    constexpr int kForks = 20;
    RemovalCheckingSink sink;  // the sink lock is taken by every line
    getLogMgr()->addSink(&sink);
    NonstopLoggers loggers(4);
    ASSERT_TRUE(loggers.loggedAtLeast(1000));
    std::vector<pid_t> children;
    for (int f = 0; f < kForks; ++f) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child has its own copy of the sink and no other thread, so from here on the
            // count rises by its own two lines alone.
            const long calls = sink.calls();
            ORVO_LOG(kLogInfo, "child %d first", f);
            ORVO_LOG(kLogInfo, "child %d second", f);
            const bool sinkCalled = sink.calls() == calls + 2;
            // Releasing the manager must not hang in the child either.
            releaseLogMgr();
            _exit(sinkCalled ? 0 : 1);
        }
        int status = 0;
        // Polls without blocking, so a child that is stuck makes the test fail after five seconds
        // instead of holding it up.
        const bool ended = waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; },
                                     std::chrono::seconds(5));
        if (!ended) {
            // The stuck child is ended and reaped before the assertion below leaves the test.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        ASSERT_TRUE(ended) << "child " << f << " still waits to log";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << f;
        // Stored in fork order, so that the index is the number f in the child's lines.
        children.push_back(child);
    }
    loggers.stop();
    getLogMgr()->removeSink(&sink);

    const std::regex childLine(
        R"(^\[I\]\[[^\]]+\]\[ *(\d+)\] +LogMgrTest\.cpp\[[^\]]+\]child (\d+) (first|second)$)");
    std::vector<int> seen(kForks, 0);
    for (const std::string& line : fileLines()) {
        // The parent's threads write "thread ..." lines in between, which are of no interest here.
        if (line.find("child ") == std::string::npos)
            continue;
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, childLine)) << line;
        const int f = std::stoi(parts[2]);
        EXPECT_EQ(std::stol(parts[1]), children[f]) << line;
        // The first line found for a child has to say "first" and the next one "second", which
        // pins their order as well as their number.
        EXPECT_EQ(parts[3], seen[f]++ == 0 ? "first" : "second") << line;
    }
    EXPECT_EQ(seen, std::vector<int>(kForks, 2));
}

namespace {

mode_t modeOf(const std::string& path) {
    // lstat looks at the entry itself and does not follow a link; the mask drops the file type and
    // keeps the permission bits.
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Restores the process umask when a test ends.
class UmaskScope {
public:
    // umask sets the new mask and returns the old one in a single call.
    explicit UmaskScope(mode_t mask) : saved_(umask(mask)) {}
    ~UmaskScope() { umask(saved_); }

private:
    mode_t saved_;
};

} // namespace

// The log may hold user ids and addresses: only its owner reads it, whatever the umask.
TEST_F(LogMgrTest, FolderAndFileAreTheOwnersOnlyUnderUmaskZero) {
    // A mask of zero takes nothing away from the modes asked for, so 0700 and 0600 must come from
    // the logger itself. It has to be in force before the first line creates the folders.
    UmaskScope open(0);
    ORVO_LOG(kLogInfo, "line %d", 1);
    EXPECT_EQ(modeOf(folder_.file("missing")), 0700u);
    EXPECT_EQ(modeOf(folder_.file("missing/level")), 0700u);
    EXPECT_EQ(modeOf(logFile_), 0600u);
    EXPECT_EQ(fileLines().size(), 2u);
}

// A link at the log path, to a file or to where a file would be made, is never written through.
TEST_F(LogMgrTest, LinkAtTheLogPathIsRefused) {
    const std::string victim = folder_.file("victim.txt");
    // This file does not exist, so the second link dangles; opening it in the ordinary way would
    // create the file.
    const std::string missing = folder_.file("not-yet.txt");
    ASSERT_TRUE(writeFile(victim, "precious"));
    for (const std::string& target : {victim, missing}) {
        SCOPED_TRACE(target);
        // In the second round this drops the manager of the first, so that the path set below is
        // the one used.
        releaseLogMgr();
        const std::string linkPath = folder_.file("link.log");
        // symlink fails if the name is taken, so the link of the round before is removed; in the
        // first round there is none and the result is ignored.
        std::remove(linkPath.c_str());
        ASSERT_EQ(symlink(target.c_str(), linkPath.c_str()), 0);
        setLogFilePath(linkPath.c_str());
        setLogFileSize(100);  // a roll-over would empty what it points at
        for (int i = 0; i < 20; ++i)
            ORVO_LOG(kLogInfo, "line %d of a log that must not land anywhere", i);
        releaseLogMgr();
        EXPECT_EQ(readFile(victim), "precious");
        EXPECT_EQ(access(missing.c_str(), F_OK), -1);
        struct stat info {};
        ASSERT_EQ(lstat(linkPath.c_str(), &info), 0);
        // The link must also not have been replaced by a regular file.
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
}

// A link put in place of the open log file changes nothing: lines and the roll-over go to the
// file the manager opened, in the log folder.
TEST_F(LogMgrTest, RollOverStaysWithTheFileItOpened) {
    setLogFileSize(512);
    // Makes the manager open the file before its name is given to the link.
    ORVO_LOG(kLogInfo, "first");
    const std::string moved = folder_.file("missing/level/moved.log");
    const std::string victim = folder_.file("victim.txt");
    ASSERT_TRUE(writeFile(victim, "precious"));
    // Renaming does not affect a file that is open: the manager goes on writing to it under its
    // new name.
    ASSERT_EQ(rename(logFile_.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), logFile_.c_str()), 0);
    // A line takes about 121 bytes, so no more than four fit into 512 and the fifty lines force
    // many restarts, each of which must empty the moved file and not the link's target.
    for (int i = 0; i < 50; ++i)
        ORVO_LOG(kLogInfo, "line %03d after the swap", i);
    EXPECT_EQ(readFile(victim), "precious");
    const std::string kept = readFile(moved);
    EXPECT_LT(kept.size(), 512u);
    EXPECT_NE(kept.find("line 049 after the swap"), std::string::npos);
}
