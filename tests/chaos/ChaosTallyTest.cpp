/*
 * Checks the table ChaosTally prints as text. Each test fills a tally through add, prints it into
 * a string stream and compares the text behind a row's label with the expected value. The labels
 * are written out here, so one changed in print makes the lookup return an empty string and the
 * comparison fail.
 */
#include "tests/chaos/ChaosTally.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace orvo {
namespace {

// The printed row that begins with name, without its padding; empty when there is none.
std::string rowOf(const std::string& table, const std::string& name) {
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        // Rows are indented, so the label is searched for within the line; the first line that
        // holds it wins.
        const size_t at = line.find(name);
        if (at == std::string::npos)
            continue;
        const size_t value = line.find_first_not_of(' ', at + name.size());
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return "";
}

} // namespace

TEST(ChaosTallyTest, TheRowsSayHowManyRunsCheckedStreamsAndMessages) {
    // A case with n runs adds the first n of these, so the case of 2 has streams checked twice and
    // messages once.
    const struct {
        bool streams;
        bool messages;
    } runs[] = {{true, true}, {true, false}, {false, false}};
    const struct {
        int runs;
        std::string messagesRow;
        std::string streamsRow;
    } cases[] = {
        {0, "0 of 0 runs (no sendChatMsg or pubMsg call succeeded)",
         "0 of 0 runs (no stream was published)"},
        {1, "1 of 1 runs", "1 of 1 runs"},
        {2, "1 of 2 runs", "2 of 2 runs"},
        {3, "1 of 3 runs", "2 of 3 runs"},
    };
    for (const auto& c : cases) {
        ChaosTally tally;
        for (int run = 0; run < c.runs; ++run) {
            ChaosChecker::Verdict verdict;
            verdict.streamsChecked = runs[run].streams;
            verdict.messagesChecked = runs[run].messages;
            // One message short per run, so that owed and received differ in the row: three runs
            // give 6 / 6 / 3.
            verdict.messagesSent = 2;
            verdict.messagesOwed = 2;
            verdict.messagesReceived = 1;
            tally.add(ChaosScript{}, ChaosRoom::Record{}, verdict);
        }
        std::ostringstream out;
        tally.print(out);
        const std::string table = out.str();
        EXPECT_EQ(rowOf(table, "runs with messages checked"), c.messagesRow) << c.runs;
        EXPECT_EQ(rowOf(table, "runs with streams checked"), c.streamsRow) << c.runs;
        EXPECT_EQ(rowOf(table, "messages sent / owed / received"),
                  std::to_string(2 * c.runs) + " / " + std::to_string(2 * c.runs) + " / " +
                      std::to_string(c.runs))
            << c.runs;
        EXPECT_EQ(table.find("not built"), std::string::npos);
    }
}

TEST(ChaosTallyTest, TheSourcesRowCountsWhatTheScriptsPlayed) {
    ChaosScript script;
    // Fields left alone keep their defaults; the counts below hold only while a default startMs is
    // negative.
    script.plans.resize(3);
    // 0 is the smallest start that counts. With plans[1] it makes 2 screens per add, hence 4 after
    // two adds.
    script.plans[0].screen.startMs = 0;
    script.plans[0].movie.startMs = 10;
    script.plans[1].screen.startMs = 20;
    script.plans[1].screen.stopMs = 30;
    script.plans[2].library.startMs = 40;
    script.plans[2].cameraOff.startMs = 1000;
    ChaosTally tally;
    tally.add(script, ChaosRoom::Record{}, ChaosChecker::Verdict{});
    tally.add(script, ChaosRoom::Record{}, ChaosChecker::Verdict{});
    std::ostringstream out;
    tally.print(out);
    EXPECT_EQ(rowOf(out.str(), "screens / movies / library files"), "4 / 2 / 2");
    EXPECT_EQ(rowOf(out.str(), "cameras withdrawn"), "2");
}

} // namespace orvo
