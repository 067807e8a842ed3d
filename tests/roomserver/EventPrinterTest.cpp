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
