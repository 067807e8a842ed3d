/*
 * Runs a table of values through encodeReportValue: one holding & or = must come back
 * percent-encoded and decode to the input, while the others come back unchanged.
 */
#include "room/reports/ReportValueEncoding.h"
#include "tests/support/ReceivedReports.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvo;

TEST(ReportValueEncodingTest, OnlyValuesThatCouldAddAPairAreEncoded) {
    const struct {
        std::string value;
        std::string encoded;
    } cases[] = {
        {"", ""},
        {"Cam A (USB) 100% + more", "Cam A (USB) 100% + more"},
        {"{\"a\":\"b\"}", "{\"a\":\"b\"}"},
        {"a&peerid=admin", "a%26peerid%3Dadmin"},
        {"x=1", "x%3D1"},
        {"50%&up+down", "50%25%26up%2Bdown"},
        {"&&==", "%26%26%3D%3D"},
        {"%26=", "%2526%3D"},
    };
    for (const auto& c : cases) {
        const std::string encoded = encodeReportValue(c.value);
        EXPECT_EQ(encoded, c.encoded) << c.value;
        if (encoded != c.value) {
            EXPECT_EQ(encoded.find_first_of("&="), std::string::npos);
            // In "50%&up+down" the & turns encoding on, so % and + must be escaped too, or form
            // decoding would misread them.
            EXPECT_EQ(formDecode(encoded), c.value);
        }
    }
}
