#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/MediaFileSource.h"
#include "room/PreloadedEffects.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/LogLineRecorder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace orvo::test {
namespace {

using Result = PreloadedEffects::PreloadResult;

class PreloadedEffectsTest : public ::testing::Test {
protected:
    ScratchFolder folder{"orvo_effects"};
    PreloadedEffects effects;
};

// A file of the kernel's that states a size of a page and reads far fewer bytes.
std::string shortReadingFile() {
    const char* path = "/sys/devices/system/cpu/online";
    struct stat info {};
    if (::stat(path, &info) != 0 || info.st_size <= static_cast<off_t>(readFile(path).size()))
        return "";
    return path;
}

} // namespace

TEST_F(PreloadedEffectsTest, OnlyAFileReadWholeIsLoaded) {
    const std::string ding = folder.file("ding.wav");
    ASSERT_TRUE(writeFile(ding, "RIFF1234"));
    ASSERT_TRUE(writeFile(folder.file("empty.wav"), ""));
    const std::string shortFile = shortReadingFile();
    struct Row {
        std::string path;
        Result result;
        size_t bytes;
    };
    std::vector<Row> rows = {
        {ding, Result::kLoaded, 8},
        {folder.file("empty.wav"), Result::kLoaded, 0},
        {folder.file("missing.wav"), Result::kUnreadable, 0},
        {folder.path(), Result::kUnreadable, 0},  // opens, but every read fails
    };
    if (!shortFile.empty())
        rows.push_back({shortFile, Result::kUnreadable, 0});  // ends short of its stated size
    else
        ADD_FAILURE() << "no file here reads short of its stated size";
    int soundId = 0;
    for (const Row& row : rows) {
        ++soundId;
        EXPECT_EQ(effects.preload(soundId, row.path), row.result) << row.path;
        const PreloadedEffects::Bytes bytes = effects.bytesFor(soundId, row.path);
        if (row.result == Result::kLoaded) {
            ASSERT_TRUE(bytes) << row.path;
            EXPECT_EQ(bytes->size(), row.bytes) << row.path;
            EXPECT_EQ(effects.pathOf(soundId), row.path);
        } else {
            EXPECT_FALSE(bytes) << row.path;
            EXPECT_EQ(effects.pathOf(soundId), "") << row.path;
        }
    }
}

TEST_F(PreloadedEffectsTest, AFileThatCannotBeOpenedIsLoggedWithTheSystemsErrorNumber) {
    const std::string ding = folder.file("ding.wav");
    ASSERT_TRUE(writeFile(ding, "RIFF"));
    const struct {
        std::string path;
        std::string line;  // empty: no such line
    } rows[] = {
        {folder.file("missing.wav"), "file open error, no:" + std::to_string(ENOENT)},
        {ding + "/x.wav", "file open error, no:" + std::to_string(ENOTDIR)},
        {folder.path(), ""},  // opens; its reads fail
        {ding, ""},
    };
    int soundId = 0;
    for (const auto& row : rows) {
        LogLineRecorder log;
        effects.preload(++soundId, row.path);
        const std::vector<LogLineRecorder::Line> lines = log.linesWith("file open error");
        if (row.line.empty()) {
            EXPECT_TRUE(lines.empty()) << row.path;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << row.path;
        EXPECT_EQ(lines[0].text, row.line);
        EXPECT_EQ(lines[0].level, kSdkLogDebug);
    }
}

TEST_F(PreloadedEffectsTest, AnIdKeepsItsFirstPathAndIsNotReadAgain) {
    const std::string ding = folder.file("ding.wav");
    ASSERT_TRUE(writeFile(ding, "ding"));
    ASSERT_EQ(effects.preload(1, ding), Result::kLoaded);
    ASSERT_TRUE(writeFile(ding, "changed"));
    EXPECT_EQ(effects.preload(1, ding), Result::kAlreadyLoaded);
    EXPECT_EQ(effects.preload(1, folder.file("other.wav")), Result::kOtherPath);
    EXPECT_EQ(effects.bytesFor(1, ding)->size(), 4u);
    EXPECT_EQ(effects.bytesFor(1, folder.file("other.wav")), nullptr);
    EXPECT_TRUE(effects.unload(1));
    EXPECT_FALSE(effects.unload(1));
    EXPECT_FALSE(effects.unload(2));
    EXPECT_EQ(effects.preload(1, ding), Result::kLoaded);
    EXPECT_EQ(effects.bytesFor(1, ding)->size(), 7u);
}

// A playing effect's hold changes only with a start the media engine accepted: the bytes of the
// first playback live on through an unload and a preload from another path, until a start
// replaces them.
TEST_F(PreloadedEffectsTest, AHoldEndsOnlyWhenAnAcceptedStartReplacesIt) {
    const std::string ding = folder.file("ding.wav");
    const std::string dong = folder.file("dong.wav");
    ASSERT_TRUE(writeFile(ding, "ding"));
    ASSERT_TRUE(writeFile(dong, "dong!"));
    ASSERT_EQ(effects.preload(7, ding), Result::kLoaded);
    std::weak_ptr<const std::vector<uint8_t>> first = effects.bytesFor(7, ding);
    effects.startedPlaying(7, effects.bytesFor(7, ding));
    EXPECT_TRUE(effects.unload(7));
    ASSERT_EQ(effects.preload(7, dong), Result::kLoaded);
    // Looked up for a start the media engine then refuses: nothing changes.
    { const PreloadedEffects::Bytes refused = effects.bytesFor(7, dong); }
    EXPECT_FALSE(first.expired());
    std::weak_ptr<const std::vector<uint8_t>> second = effects.bytesFor(7, dong);
    effects.startedPlaying(7, effects.bytesFor(7, dong));
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(effects.unload(7));
    EXPECT_FALSE(second.expired());
    effects.startedPlaying(7, nullptr);  // an accepted start without preloaded bytes
    EXPECT_TRUE(second.expired());
    EXPECT_FALSE(effects.isHeldByPlayback(7));
}

// The media engine reads the preloaded bytes tick by tick while the effect plays; the effect is
// unloaded at once. Its bytes live on until the playback's hold ends, and then go. Under
// AddressSanitizer a read of freed bytes would fail the run.
TEST_F(EngineFixture, UnloadingAPlayingEffectFreesNothingTheMediaEngineReads) {
    ScratchFolder folder{"orvo_effects"};
    const std::string ding = folder.file("ding.wav");
    ASSERT_TRUE(writeFile(ding, std::string(64 * 1024, 'x')));
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    media().setPlayerTick(5);
    media().setMediaFileDuration(ding, 200);
    IMediaEngine* player = media().liveEngine();
    ASSERT_NE(player, nullptr);

    PreloadedEffects effects;
    ASSERT_EQ(effects.preload(7, ding), PreloadedEffects::PreloadResult::kLoaded);
    std::weak_ptr<const std::vector<uint8_t>> watched;
    {
        const PreloadedEffects::Bytes bytes = effects.bytesFor(7, ding);
        watched = bytes;
        MediaFileSource source;
        std::strcpy(source.channelId, "room1");
        std::strcpy(source.filePath, ding.c_str());
        source.isEffect = 1;
        source.soundId = 7;
        source.loopCount = 0;
        source.preloadedData = bytes->data();
        source.preloadedSize = static_cast<int32_t>(bytes->size());
        ASSERT_EQ(player->startPlayMediaFile(source), 0);
        effects.startedPlaying(7, bytes);
    }
    EXPECT_TRUE(effects.unload(7));
    EXPECT_FALSE(watched.expired());
    EXPECT_TRUE(effects.isHeldByPlayback(7));

    int volume = 0;
    ASSERT_TRUE(waitUntil([&] { return player->getMediaFileVolume("7", &volume) != 0; },
                          std::chrono::seconds(5)));
    EXPECT_FALSE(watched.expired());
    effects.stoppedPlaying(7);  // what the effect's finish or stop tells the owner
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(effects.isHeldByPlayback(7));
}

} // namespace orvo::test
