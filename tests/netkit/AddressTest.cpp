/*
 * Checks that dotted-quad text and 32-bit addresses convert both ways, and that the system
 * resolver accepts address literals and localhost but refuses an empty name.
 */
#include "platform/netkit/Ipv4Address.h"
#include "platform/netkit/NameResolver.h"

#include <gtest/gtest.h>

using namespace orvo;

TEST(Ipv4Address, ParsesOnlyDottedQuads) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t address;
    };
    const Case cases[] = {
        {"10.1.2.3", true, 0x0A010203}, {"127.0.0.1", true, 0x7F000001},
        {"255.255.255.255", true, 0xFFFFFFFF}, {"256.1.1.1", false, 0},
        {"1.2.3", false, 0}, {"host.example", false, 0}, {"", false, 0}, {" 1.2.3.4", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t address = 0;
        EXPECT_EQ(Ipv4Address::parse(c.text, &address), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address, c.address) << c.text;
            EXPECT_EQ(Ipv4Address::toText(address), c.text);
        }
    }
}

TEST(SystemNameResolver, LooksUpLoopbackNames) {
    uint32_t address = 0;
    ASSERT_TRUE(SystemNameResolver::instance()->lookup("127.0.0.9", &address));
    EXPECT_EQ(address, 0x7F000009u);
    ASSERT_TRUE(SystemNameResolver::instance()->lookup("localhost", &address));
    EXPECT_EQ(address >> 24, 127u);
    EXPECT_FALSE(SystemNameResolver::instance()->lookup("", &address));
}
