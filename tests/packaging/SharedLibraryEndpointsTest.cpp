#include "tests/support/FileContents.h"

#include <gtest/gtest.h>

#include <string>

namespace orvo {
namespace {

// The tests link the loopback endpoints; the shared library that is installed must not.
TEST(SharedLibraryEndpoints, CarryOnlyThePlaceholders) {
    const std::string library = readFile(ORVO_BUILD_DIR "/liborvokit.so");
    ASSERT_FALSE(library.empty());
    EXPECT_NE(library.find("https://clientlog.orvokit.invalid/store-client-log/?act="),
              std::string::npos);
    EXPECT_EQ(library.find("http://127.0.0."), std::string::npos);
}

} // namespace
} // namespace orvo
