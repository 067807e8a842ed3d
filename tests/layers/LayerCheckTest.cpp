/*
 * Runs scripts/check-layers.sh as a child process and judges it by its exit code and error output.
 * checkLayers() takes the script from the source tree whatever root it is given, so the same
 * script judges both the tree and the scratch copy made by copySources(). The second test plants
 * one file at a time into that copy and removes it before the next, so a report stems from a
 * single include.
 */
#include "tests/support/FileContents.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

// The include check that the test command runs before building: it passes on the tree as it
// is and fails on a copy of it with one include planted that points up the layering.

using namespace orvo;
namespace fs = std::filesystem;

namespace {

// Bounds one run of the script, not a whole test, which may run it many times.
constexpr auto kTimeout = std::chrono::seconds(60);
const std::string kSourceDir = ORVO_SOURCE_DIR;

ProgramResult checkLayers(const std::string& root) {
    return runProgram("/bin/bash", {kSourceDir + "/scripts/check-layers.sh", root}, kTimeout);
}

// The source folders of the tree, without its build trees.
void copySources(const fs::path& to) {
    for (const fs::directory_entry& entry : fs::directory_iterator(kSourceDir)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 matches only at the start, so build and build-debug are both
        // skipped, as are folders starting with a dot. The filter covers the top level alone:
        // loose files there are not copied, and deeper folders come along whatever their name.
        if (entry.is_directory() && name.rfind("build", 0) != 0 && name[0] != '.')
            fs::copy(entry.path(), to / name, fs::copy_options::recursive);
    }
}

} // namespace

TEST(LayerCheck, TheTreeKeepsItsLayers) {
    const ProgramResult run = checkLayers(kSourceDir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST(LayerCheck, AnIncludeThatPointsUpTheLayeringFails) {
    ScratchFolder scratch("orvo_layers");
    // With an empty path the copy would land in the working directory.
    ASSERT_FALSE(scratch.path().empty());
    const fs::path root = scratch.path();
    copySources(root);
    ASSERT_EQ(checkLayers(root.string()).exitCode, 0) << "the copy passes before planting";

    struct Case {
        const char* file;      // planted into the copy
        const char* included;  // the include it holds
        const char* reported;  // what the check says
    };
    // The first two rows reach the same header, once from the root and once through "..", so
    // relative includes must be resolved too. The last row fails for its folder, which belongs to
    // no layer, and not for what it includes.
    const Case cases[] = {
        {"transport/Planted.cpp", "room/OrvoEngineImpl.h",
         "transport/Planted.cpp:1: transport includes room/OrvoEngineImpl.h of room"},
        {"transport/Planted.cpp", "../room/OrvoEngineImpl.h", "transport includes"},
        {"platform/netkit/Planted.cpp", "transport/UdpConnection.h",
         "platform/netkit includes transport/UdpConnection.h of transport"},
        {"common/Planted.h", "logger/SdkLog.h", "common includes logger/SdkLog.h of logger"},
        {"platform/thread/Planted.h", "common/JsonValue.h", "platform/thread includes"},
        {"include/Planted.h", "common/JsonValue.h", "include includes common/JsonValue.h"},
        {"platform/avcore/Planted.cpp", "transport/UdpConnection.h", "platform/avcore includes"},
        {"platform/warpkit/Planted.cpp", "common/JsonValue.h", "platform/warpkit includes"},
        {"room/Planted.cpp", "tests/support/WaitUntil.h", "room includes"},
        {"tools/Planted.cpp", "tests/support/WaitUntil.h", "tools includes"},
        {"bench/Planted.cpp", "tests/json/JsonTestSupport.h", "bench includes"},
        {"tests/support/Planted.h", "tests/json/JsonTestSupport.h", "tests/support includes"},
        {"fuzz/Planted.cpp", "tests/support/WaitUntil.h", "fuzz includes"},
        {"newfolder/Planted.cpp", "common/JsonValue.h", "newfolder/Planted.cpp: is in no layer"},
    };
    for (const Case& c : cases) {
        const fs::path planted = root / c.file;
        fs::create_directories(planted.parent_path());
        // The include is the file's first line, which is where the ":1:" in the first row comes
        // from.
        writeFile(planted.string(), std::string("#include \"") + c.included + "\"\n");
        const ProgramResult run = checkLayers(root.string());
        // EXPECT rather than ASSERT, so that a failing case still removes its file and the later
        // cases run.
        EXPECT_EQ(run.exitCode, 1) << c.file << " " << c.included;
        EXPECT_NE(run.err.find(c.reported), std::string::npos) << run.err;
        // A file left here would be reported again in later runs and make them fail for the wrong
        // reason.
        fs::remove(planted);
    }
}
