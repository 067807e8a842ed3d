#include "tests/engine/MediaControlsFixture.h"

#include <cstring>

namespace orvo::test {
namespace {

using WindowListTest = MediaControlsFixture;

// The media engine's windows come back with their ids and titles, a long title cut to its
// first 512 bytes and terminated; a null count gives no list, a null list address 1.
TEST_F(WindowListTest, TheMediaEnginesWindowsComeBackWithBoundedTitles) {
    ASSERT_NO_FATAL_FAILURE(enter(State::kNormal));
    media().setWindows({{11, "Editor"}, {12, std::string(600, 't')}});
    WindowInfo* list = nullptr;
    int count = -1;
    ASSERT_EQ(engine_->getValidWindowList(&list, &count, 3), 0);
    ASSERT_EQ(count, 2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0].windowId, WindowId(11));
    EXPECT_STREQ(list[0].title, "Editor");
    EXPECT_EQ(list[1].windowId, WindowId(12));
    EXPECT_EQ(std::strlen(list[1].title), 512u);
    EXPECT_EQ(media().journal().count("destroyValidWindowList"), 1);
    EXPECT_EQ(engine_->destroyValidWindowList(list), 0);

    list = reinterpret_cast<WindowInfo*>(0x1);
    EXPECT_EQ(engine_->getValidWindowList(&list, nullptr, 0), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(engine_->getValidWindowList(nullptr, &count, 0), 1);

    media().setWindows({});
    ASSERT_EQ(engine_->getValidWindowList(&list, &count, 0), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
}

} // namespace
} // namespace orvo::test
