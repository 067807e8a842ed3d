#include "room/ReportValueEncoding.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvo;

namespace {

// What a form decoder does with one value: %XX back to its byte, '+' to a blank.
std::string formDecode(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            out += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += value[i] == '+' ? ' ' : value[i];
        }
    }
    return out;
}

} // namespace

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
            EXPECT_EQ(formDecode(encoded), c.value);
        }
    }
}
