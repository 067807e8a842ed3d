#include "common/StringUtils.h"
#include "tests/room/StreamChannelFixture.h"
#include "tests/support/LogLineRecorder.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvo::test {
namespace {

// The fields of a startPlayMediaFile journal entry, in the order the stand-in writes them.
const std::vector<std::string> kRecordFields = {
    "key",       "filePath",     "isEffect",     "soundId",       "loopCount",
    "localOnly", "volume",       "channelId",    "userId",        "text3",
    "text5",     "extraInfo",    "flag2",        "movieFlag",     "flag4",
    "effectParams0", "effectParams1", "effectParams2", "effectParams3", "preloadedData",
    "preloadedSize", "pitch",    "pan",          "flag5"};

class MoviePlaybackTest : public StreamChannelFixture {
protected:
    // The last movie record the media engine received, by field name, and its thread.
    std::map<std::string, std::string> lastRecord(std::string* thread = nullptr) const {
        std::vector<JournalEntry> starts;
        for (const JournalEntry& entry : media().journal().entries())
            if (entry.method == "startPlayMediaFile")
                starts.push_back(entry);
        std::map<std::string, std::string> fields;
        if (starts.empty())
            return fields;
        const std::vector<std::string> values = splitString(starts.back().arguments, ",");
        EXPECT_EQ(values.size(), kRecordFields.size()) << starts.back().arguments;
        for (size_t i = 0; i < values.size() && i < kRecordFields.size(); ++i)
            fields[kRecordFields[i]] = values[i];
        if (thread)
            *thread = starts.back().threadName;
        return fields;
    }
};

using Operation = std::function<int64_t(IOrvoChannel&)>;

// Every movie operation, with the media-engine call it makes once admitted.
const std::vector<std::pair<const char*, Operation>>& operations() {
    static const std::vector<std::pair<const char*, Operation>> rows = {
        {"startPlayMovie",
         [](IOrvoChannel& c) { return c.startPlayMovie("/m.mp4", false, false, false, ""); }},
        {"stopPlayMovie", [](IOrvoChannel& c) { return c.stopPlayMovie("/m.mp4"); }},
        {"pausePlayMovie", [](IOrvoChannel& c) { return c.pausePlayMovie("/m.mp4"); }},
        {"resumePlayMovie", [](IOrvoChannel& c) { return c.resumePlayMovie("/m.mp4"); }},
        {"getMovieInfo", [](IOrvoChannel& c) { return c.getMovieInfo("/m.mp4", 1, 2); }},
        {"getMovieDuration", [](IOrvoChannel& c) { return c.getMovieDuration("/m.mp4"); }},
        {"getMovieCurrentPosition",
         [](IOrvoChannel& c) { return c.getMovieCurrentPosition("/m.mp4"); }},
        {"setMoviePosition", [](IOrvoChannel& c) { return c.setMoviePosition("/m.mp4", 5); }},
        {"setupLocalMovie", [](IOrvoChannel& c) { return c.setupLocalMovie("/m.mp4", 0); }},
        {"adjustMoviePlayoutVolume",
         [](IOrvoChannel& c) { return c.adjustMoviePlayoutVolume("/m.mp4", 80); }},
    };
    return rows;
}

} // namespace

// What the media engine receives for a movie start, field by field: the channel's ids, the
// path and the caller's text, the flags as given, and the movie's fixed values.
TEST_F(MoviePlaybackTest, AMovieStartHandsTheMediaEngineItsRecordFieldByField) {
    join(false);
    LogLineRecorder logs;
    ASSERT_EQ(channel->startPlayMovie("/films/a.mp4", true, true, true, "{\"k\":1}"), 0);
    std::string thread;
    const std::map<std::string, std::string> expected = {
        {"key", hashString("/films/a.mp4")},
        {"filePath", "/films/a.mp4"},
        {"isEffect", "0"},
        {"soundId", "0"},
        {"loopCount", "-1"},
        {"localOnly", "1"},
        {"volume", "100"},
        {"channelId", "room1"},
        {"userId", "u1"},
        {"text3", ""},
        {"text5", ""},
        {"extraInfo", "{\"k\":1}"},
        {"flag2", "0"},
        {"movieFlag", "1"},
        {"flag4", "0"},
        {"effectParams0", "-1"},
        {"effectParams1", "-1"},
        {"effectParams2", "-1"},
        {"effectParams3", "-1"},
        {"preloadedData", "0"},
        {"preloadedSize", "0"},
        {"pitch", "1"},
        {"pan", "0"},
        {"flag5", "0"},
    };
    EXPECT_EQ(lastRecord(&thread), expected);
    EXPECT_EQ(thread, "OrvoEngineImplT");
    EXPECT_EQ(logs.linesWith("[invoke] OrvoChannelImpl::startPlayMovie mediafile= /films/a.mp4 "
                             "cid:room1 uid:u1")
                  .size(),
              1u);

    // Not looping, published, no texts.
    ASSERT_EQ(channel->startPlayMovie("/films/b.mp4", false, false, false, nullptr), 0);
    std::map<std::string, std::string> second = lastRecord();
    EXPECT_EQ(second["loopCount"], "0");
    EXPECT_EQ(second["localOnly"], "0");
    EXPECT_EQ(second["movieFlag"], "0");
    EXPECT_EQ(second["extraInfo"], "");
}

// Looping a playlist is refused with an error line and nothing started; the same file plays
// once, and only the lower-case suffixes count.
TEST_F(MoviePlaybackTest, PlaylistsDoNotLoop) {
    join(false);
    drain();
    handler.clear();
    const struct {
        const char* path;
        bool loop;
        int result;
        const char* loopCount;  // null: nothing started
    } rows[] = {
        {"/live/list.m3u8", true, -1, nullptr},
        {"/live/list.m3u", true, -1, nullptr},
        {"/live/list.m3u8", false, 0, "0"},
        {"/live/list.M3U8", true, 0, "-1"},
        {"/live/list.m3u8.mp4", true, 0, "-1"},
    };
    for (const auto& row : rows) {
        media().journal().clear();
        LogLineRecorder logs;
        EXPECT_EQ(channel->startPlayMovie(row.path, false, row.loop, false, ""), row.result)
            << row.path;
        const size_t errorLines =
            logs.linesWith("invalid argument, could not loop for m3u8 files").size();
        if (!row.loopCount) {
            EXPECT_EQ(errorLines, 1u) << row.path;
            EXPECT_EQ(media().journal().count("startPlayMediaFile"), 0) << row.path;
            continue;
        }
        EXPECT_EQ(errorLines, 0u) << row.path;
        EXPECT_EQ(lastRecord()["loopCount"], row.loopCount) << row.path;
        channel->stopPlayMovie(row.path);
    }
    EXPECT_TRUE(handler.texts().empty());  // nothing reported
}

TEST_F(MoviePlaybackTest, APathOfMoreThan1023BytesArrivesCut) {
    join(false);
    const std::string path = "/" + std::string(1100, 'p');
    ASSERT_EQ(channel->startPlayMovie(path.c_str(), true, false, false, path.c_str()), 0);
    std::map<std::string, std::string> record = lastRecord();
    EXPECT_EQ(record["filePath"], path.substr(0, 1023));
    EXPECT_EQ(record["extraInfo"], path.substr(0, 1023));
}

// Before the join completes each operation reports 113 and gives -1 (all 64 bits for the
// queries); without a media engine none is reached.
TEST_F(MoviePlaybackTest, BeforeTheJoinEveryOperationReports113) {
    media().journal().clear();
    for (const auto& [name, operation] : operations())
        EXPECT_EQ(operation(*channel), int64_t{-1}) << name;
    drain();
    EXPECT_EQ(handler.count("onError 113 "), operations().size());
    EXPECT_TRUE(media().journal().entries().empty());
}

// The queries and controls act on the key of the path; the media engine's refusals pass
// through where the operation returns its answer and are swallowed where it returns 0.
TEST_F(MoviePlaybackTest, ControlsAndQueriesGoToTheMediaEngineUnderTheKey) {
    join(false);
    media().setMediaFileDuration("/m.mp4", 60000);
    ASSERT_EQ(channel->startPlayMovie("/m.mp4", true, false, false, ""), 0);
    const std::string key = hashString("/m.mp4");
    media().journal().clear();

    EXPECT_EQ(channel->getMovieDuration("/m.mp4"), 60000);
    EXPECT_EQ(channel->setMoviePosition("/m.mp4", 42000), 0);
    EXPECT_GE(channel->getMovieCurrentPosition("/m.mp4"), 42000);
    EXPECT_EQ(channel->adjustMoviePlayoutVolume("/m.mp4", 300), 0);  // not clamped
    EXPECT_EQ(channel->getMovieInfo("/m.mp4", 3, 4), 0);
    EXPECT_EQ(channel->setupLocalMovie("/m.mp4", 0), 0);
    EXPECT_EQ(channel->pausePlayMovie("/m.mp4"), 0);
    EXPECT_EQ(channel->resumePlayMovie("/m.mp4"), 0);
    drain();
    const std::vector<std::string> expected = {
        "getMovieProgress(" + key + ")",          "setMoviePosition(" + key + ",42000)",
        "getMovieProgress(" + key + ")",          "setMediaFileVolume(" + key + ",300)",
        "getMovieInfo(/m.mp4,3,4)",               "setupLocalMovie(/m.mp4,0)",
        "pauseMediaFile(" + key + ",1)",          "pauseMediaFile(" + key + ",0)"};
    std::vector<std::string> calls;
    for (const JournalEntry& entry : media().journal().entries()) {
        calls.push_back(entry.method + "(" + entry.arguments + ")");
        // Pause and resume are posted to the engine thread; the rest run on the caller's.
        const bool posted = entry.method == "pauseMediaFile";
        EXPECT_EQ(entry.threadName == "OrvoEngineImplT", posted) << entry.method;
    }
    EXPECT_EQ(calls, expected);

    // A movie the media engine does not know: the queries read 0, seek and pause still 0,
    // the volume gives the media engine's refusal.
    EXPECT_EQ(channel->getMovieDuration("/other.mp4"), 0);
    EXPECT_EQ(channel->getMovieCurrentPosition("/other.mp4"), 0);
    EXPECT_EQ(channel->setMoviePosition("/other.mp4", 1), 0);
    EXPECT_EQ(channel->pausePlayMovie("/other.mp4"), 0);
    EXPECT_EQ(channel->adjustMoviePlayoutVolume("/other.mp4", 50), -1);
    drain();
    EXPECT_EQ(media().journal().count("pauseMediaFile"), 3);
}

// A stop closes the movie's published connection before it stops the movie; a movie that
// plays locally only has no connection to close. The stop gives the media engine's answer.
TEST_F(MoviePlaybackTest, StopClosesThePublishedConnectionFirst) {
    join(false);
    const std::string key = hashString("/pub.mp4");
    ASSERT_EQ(channel->startPlayMovie("/pub.mp4", false, false, false, ""), 0);
    ASSERT_EQ(channel->startPlayMovie("/local.mp4", true, false, false, ""), 0);
    media().journal().clear();
    EXPECT_EQ(channel->stopPlayMovie("/pub.mp4"), 0);
    EXPECT_EQ(calls("closeConnection"),
              std::vector<std::string>{"closeConnection(u1:file:" + key + ")"});
    EXPECT_EQ(media().journal().methods().back(), "stopPlayMediaFile");

    media().journal().clear();
    EXPECT_EQ(channel->stopPlayMovie("/local.mp4"), 0);
    EXPECT_TRUE(calls("closeConnection").empty());
    EXPECT_EQ(calls("stopPlayMediaFile"),
              std::vector<std::string>{"stopPlayMediaFile(" + hashString("/local.mp4") + ")"});
    EXPECT_EQ(channel->stopPlayMovie("/local.mp4"), -1);  // no longer playing
    for (const JournalEntry& entry : media().journal().entries())
        EXPECT_EQ(entry.threadName, "OrvoEngineImplT") << entry.method;
}

} // namespace orvo::test
