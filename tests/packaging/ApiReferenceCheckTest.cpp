/*
 * Runs the API reference check script on a small generated header and confirms that it passes when
 * every public part is documented and fails when one documentation line is missing. Each row of a
 * case table takes at most one line out of the same header text, writes the result into a scratch
 * folder and starts the script under bash with that folder and an output path. The exit code, the
 * error text and the generated HTML pages are then compared with what the row expects.
 */
#include "tests/support/FileContents.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace orvo {
namespace {

// A public header in the form of include/: a record, a handler with a callback, an interface
// with a method and an exported function, each with its line of documentation.
constexpr const char* kDocumentedHeader = R"(#pragma once
#include <cstdint>
#define ORVO_API __attribute__((visibility("default")))
namespace orvo {
/// Settings of a planted room.
struct PlantedOptions {
    /// Whether the room records.
    bool record = false;
};
/// The handler of a planted room.
class ORVO_API IPlantedHandler {
public:
    /// Called on the engine thread once the room is joined.
    virtual void onPlantedJoined(int32_t /*elapsedMs*/) {}
    virtual ~IPlantedHandler() = default;
};
/// A planted room.
class ORVO_API IPlantedRoom {
public:
    /// Posted to the engine thread; returns at once.
    virtual int joinPlanted(const PlantedOptions* options) = 0;
protected:
    virtual ~IPlantedRoom() = default;
};
} // namespace orvo
/// Runs on the calling thread.
extern "C" ORVO_API int plantedVersion();
)";

// One run of the check. The row with both pointers null is the passing case; a row that removes a
// line also carries the warning this must cause.
struct PlantedCase {
    const char* name;
    const char* removedLine;  // the documentation line left out; null for none
    const char* reported;     // a text the failure names; null when the check passes
};

// The messages quote declarations as the tool prints them, not as the header spells them: the star
// moves next to the name in "PlantedOptions *options", and the commented-out parameter name of
// onPlantedJoined disappears.
constexpr PlantedCase kCases[] = {
    {"every part documented", nullptr, nullptr},
    {"method", "    /// Posted to the engine thread; returns at once.\n",
     "Member joinPlanted(const PlantedOptions *options)=0 (function) of class orvo::IPlantedRoom "
     "is not documented"},
    {"callback", "    /// Called on the engine thread once the room is joined.\n",
     "Member onPlantedJoined(int32_t) (function) of class orvo::IPlantedHandler is not documented"},
    {"record", "/// Settings of a planted room.\n", "Compound orvo::PlantedOptions is not documented"},
    {"field", "    /// Whether the room records.\n",
     "Member record (variable) of struct orvo::PlantedOptions is not documented"},
    {"exported function", "/// Runs on the calling thread.\n",
     "Member plantedVersion() (function) of file Planted.h is not documented"},
};

// Erases the first occurrence of the line, or returns the text unchanged for null. The line must
// match exactly, indentation and newline included; if it is absent, the expectation fails and
// erase at npos throws std::out_of_range, so a stale row cannot pass unnoticed.
std::string without(std::string text, const char* line) {
    if (line) {
        const size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        text.erase(at, std::string(line).size());
    }
    return text;
}

TEST(ApiReferenceCheck, FailsOnEachKindOfUndocumentedPublicPart) {
    for (const PlantedCase& planted : kCases) {
        // All rows share one test body, so the trace is what tells which row failed.
        SCOPED_TRACE(planted.name);
        ScratchFolder folder;
        const std::string headers = folder.file("include");
        const std::string output = folder.file("reference");
        ASSERT_TRUE(std::filesystem::create_directory(headers));
        ASSERT_TRUE(writeFile(headers + "/Planted.h",
                              without(kDocumentedHeader, planted.removedLine)));

        const ProgramResult run = runProgram("/bin/bash", {ORVO_API_REFERENCE_CHECK, headers, output},
                                             std::chrono::seconds(60));
        ASSERT_FALSE(run.timedOut);
        if (!planted.reported) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            // The error stream must be empty too, so a warning that leaves the exit code at 0
            // still fails the row.
            EXPECT_EQ(run.err, "");
            // The thread line of each method and callback is on its class's page.
            EXPECT_NE(readFile(output + "/html/classorvo_1_1IPlantedRoom.html")
                          .find("Posted to the engine thread; returns at once."),
                      std::string::npos);
            // Page names spell "::" as "_1_1", so orvo::IPlantedHandler is found under
            // classorvo_1_1IPlantedHandler.html.
            EXPECT_NE(readFile(output + "/html/classorvo_1_1IPlantedHandler.html")
                          .find("Called on the engine thread once the room is joined."),
                      std::string::npos);
            EXPECT_NE(readFile(output + "/html/index.html").find("orvokit API reference"),
                      std::string::npos);
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.out;
            EXPECT_NE(run.err.find(planted.reported), std::string::npos) << run.err;
            // The count of 1 shows that one missing line causes one warning, with no further ones
            // for the parts around it.
            EXPECT_NE(run.err.find("api reference failed in " + headers + " (warnings above: 1)"), std::string::npos) << run.err;
        }
    }
}

} // namespace
} // namespace orvo
