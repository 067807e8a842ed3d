/*
 * Takes the compiler and the source folder from the CMake cache, writes a one-line source file for
 * each header in include/, and hands them all to that compiler in one command. A non-zero exit
 * status fails the test and shows what the compiler wrote to its error stream.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// An application sees only include/: every public header must compile on its own, first in its
// translation unit, with nothing else on the include path and without warnings.

namespace {

namespace fs = std::filesystem;

// Matches a whole cache line of the form KEY:TYPE=value, so CMAKE_HOME_DIRECTORY:INTERNAL=/src
// gives /src. A missing file or key gives an empty string. The key enters the pattern unescaped,
// so it must hold no regex metacharacters.
std::string cacheValue(const std::string& key) {
    std::ifstream cache(std::string(ORVO_BUILD_DIR) + "/CMakeCache.txt");
    std::string line;
    const std::regex entry("^" + key + ":[A-Z]+=(.*)$");
    std::smatch match;
    while (std::getline(cache, line))
        if (std::regex_match(line, match, entry))
            return match[1];
    return {};
}

TEST(PublicHeaders, EachCompilesAloneWithOnlyTheIncludeFolder) {
    const std::string compiler = cacheValue("CMAKE_CXX_COMPILER");
    const std::string sourceDir = cacheValue("CMAKE_HOME_DIRECTORY");
    ASSERT_FALSE(compiler.empty());
    ASSERT_FALSE(sourceDir.empty());

    const fs::path scratch = fs::current_path() / "header_units";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    std::vector<std::string> headers;
    for (const auto& entry : fs::directory_iterator(fs::path(sourceDir) / "include"))
        if (entry.path().extension() == ".h")
            headers.push_back(entry.path().filename().string());
    ASSERT_GE(headers.size(), 10u);

    // Each source file is a translation unit of its own, so no header can lean on what another one
    // included. The quotes keep paths with spaces whole.
    std::ostringstream command;
    command << '"' << compiler << "\" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I\""
            << sourceDir << "/include\"";
    for (const std::string& header : headers) {
        const fs::path unit = scratch / (fs::path(header).stem().string() + ".cpp");
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the compiler starts.
        std::ofstream(unit) << "#include \"" << header << "\"\n";
        command << " \"" << unit.string() << '"';
    }
    command << " 2>\"" << (scratch / "errors.txt").string() << '"';
    const int status = std::system(command.str().c_str());
    std::ifstream errors(scratch / "errors.txt");
    std::stringstream text;
    text << errors.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
}

} // namespace
