#include "tools/roomserver/EventPrinter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace orvo;

// Members choose texts the server prints (user ids, message ids, whole argument texts): none of
// them can end the line, forge the next one or steer a terminal.
TEST(EventPrinterTest, ControlCharactersOfAPrintedTextAreEscaped) {
    std::ostringstream out;
    EventPrinter printer(out);
    printer.print(std::string("u1\n12:00:00.000  forged\r\x1b[2J\0end\ttab", 36));
    const std::string line = out.str();
    ASSERT_GT(line.size(), 14u);
    EXPECT_EQ(':', line[2]);
    EXPECT_EQ("  u1\\n12:00:00.000  forged\\r\\x1b[2J\\x00end\ttab\n", line.substr(12));
}

// A member's message may be megabytes, printed once for every member it goes to: a line shows
// its start, cut at a whole character, and its length.
TEST(EventPrinterTest, ALongTextIsPrintedCutWithItsLength) {
    const size_t max = EventPrinter::kMaxTextBytes;
    std::string escapedBreaks;
    for (size_t i = 0; i < max; ++i)
        escapedBreaks += "\\n";
    const struct {
        std::string text;
        std::string printed;
    } cases[] = {
        {std::string(max, 'a'), std::string(max, 'a')},
        {std::string(max + 1, 'a'), std::string(max, 'a') + " ... (65537 bytes in all)"},
        // A two-byte character across the cut goes whole.
        {std::string(max - 1, 'a') + "\xc3\xa9", std::string(max - 1, 'a') + " ... (65537 bytes in all)"},
        // Escapes are made after the cut, so the line may be longer than the limit, never cut
        // inside an escape.
        {std::string(max + 10, '\n'), escapedBreaks + " ... (65546 bytes in all)"},
    };
    for (const auto& row : cases) {
        std::ostringstream out;
        EventPrinter printer(out);
        printer.print(row.text);
        EXPECT_EQ("  " + row.printed + "\n", out.str().substr(12)) << row.text.size();
    }
}
