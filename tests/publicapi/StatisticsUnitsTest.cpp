#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

// The statistics records say in their documentation the unit the system computes with: the
// media engine's records carry bit/s (RtcStats takes them >> 10 and counts bytes as bit/s / 8),
// and RtcStats keeps kbit/s of 1024 bit/s.

namespace {

// Each bit-rate field of OrvoStats.h ("Record.field") with its documentation line.
std::map<std::string, std::string> bitRateDocs() {
    std::ifstream header(std::string(ORVO_SOURCE_DIR) + "/include/OrvoStats.h");
    const std::regex record(R"(^struct (\w+) \{)");
    const std::regex field(R"(^\s+u?int\d+_t (\w*[Bb]it[Rr]ate) = 0;)");
    std::map<std::string, std::string> docs;
    std::string line;
    std::string previous;
    std::string current;
    std::smatch match;
    while (std::getline(header, line)) {
        if (std::regex_search(line, match, record))
            current = match[1];
        else if (std::regex_search(line, match, field))
            docs[current + "." + match[1].str()] = previous;
        previous = line;
    }
    return docs;
}

TEST(StatisticsUnits, EachBitRateIsDocumentedInTheUnitItIsComputedIn) {
    const std::map<std::string, std::string> expected = {
        {"LocalVideoStats.bitrate", "bit/s."},      {"RemoteVideoStats.bitrate", "bit/s."},
        {"LocalAudioStats.bitrate", "bit/s."},      {"RemoteAudioStats.bitrate", "bit/s."},
        {"RtcStats.txKBitRate", "kbit/s (1024 bit/s)."},
        {"RtcStats.rxKBitRate", "kbit/s (1024 bit/s)."},
        {"RtcStats.rxAudioKBitRate", "kbit/s (1024 bit/s)."},
        {"RtcStats.txAudioKBitRate", "kbit/s (1024 bit/s)."},
        {"RtcStats.rxVideoKBitRate", "kbit/s (1024 bit/s)."},
        {"RtcStats.txVideoKBitRate", "kbit/s (1024 bit/s)."},
    };
    const std::map<std::string, std::string> docs = bitRateDocs();
    EXPECT_EQ(docs.size(), expected.size());
    for (const auto& [name, unit] : expected) {
        const auto found = docs.find(name);
        ASSERT_NE(found, docs.end()) << name;
        EXPECT_NE(found->second.find(" bit rate in " + unit), std::string::npos)
            << name << ": " << found->second;
    }
}

} // namespace
