/*
 * Checks how the active speaker is chosen from a sliding window of votes, and how a channel turns
 * the media engine's volume readings into handler events. The first test feeds a SpeakerVoteWindow
 * directly, one vote at a time, from a table. The others go through report(), which scripts the
 * engine's speakers, asks the channel for a report and drains before the handler's texts are
 * compared in order. Votes carry over from one report() to the next within a test, so the order of
 * reports matters.
 */
#include "room/channel/playback/SpeakerVoteWindow.h"
#include "tests/room/StreamChannelFixture.h"

#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

namespace orvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct VoteRow {
    const char* name;
    std::vector<std::string> votes;    // oldest first
    std::vector<std::string> winners;  // after each vote
};

} // namespace

TEST(SpeakerVoteWindowTest, TheIdSeenMostOftenAmongTheLastEightVotesWins) {
    // In the tie row the votes A, B, B, A stand at two each; counting back from the newest, B gets
    // its second vote before A does, so B stays. In the ninth-vote row H replaces the first A,
    // which leaves eight ids with one vote each, and the newest, H, wins.
    const std::vector<VoteRow> rows = {
        {"the first vote wins at once", {"A"}, {"A"}},
        {"a tie goes to who reached the count first, newest first",
         {"A", "B", "B", "A"}, {"A", "B", "B", "B"}},
        {"without a repeat the newest wins", {"A", "B", "C"}, {"A", "B", "C"}},
        {"empty votes count for nobody", {"A", "", "", "B"}, {"A", "A", "A", "B"}},
        {"nobody at all", {"", ""}, {"", ""}},
        {"the ninth vote overwrites the first",
         {"A", "A", "B", "C", "D", "E", "F", "G", "H"},
         {"A", "A", "A", "A", "A", "A", "A", "A", "H"}},
        {"eight empty votes after a speaker", {"A", "", "", "", "", "", "", "", ""},
         {"A", "A", "A", "A", "A", "A", "A", "A", ""}},
    };
    for (const VoteRow& row : rows) {
        SCOPED_TRACE(row.name);
        SpeakerVoteWindow window;
        std::vector<std::string> winners;
        for (const std::string& vote : row.votes)
            winners.push_back(window.vote(vote));
        EXPECT_THAT(winners, ElementsAreArray(row.winners));
    }
}

class SpeakerVolumeReportTest : public StreamChannelFixture {
protected:
    void report(std::vector<std::pair<std::string, int>> speakers) {
        media().setSpeakerVolumes("room1", std::move(speakers));
        channel->reportSpeakersVolume();
        drain();
    }
};

TEST_F(SpeakerVolumeReportTest, EachReportPassesUpToThreeSpeakersAndAChangeOfTheVote) {
    report({{"A", 30}});
    report({{"A", 40}, {"B", 20}});
    // The mean takes in E although E is not passed on: (50 + 20 + 10 + 120) / 4 = 50. A still has
    // two votes in the window, so no second "onActiveSpeaker" follows.
    report({{"B", 50}, {"C", 20}, {"D", 10}, {"E", 120}});  // four: three passed, sum over four
    EXPECT_THAT(handler.texts(),
                ElementsAre("onActiveSpeaker A", "onSpeakerVolumes 1 30 A:30",
                            "onSpeakerVolumes 2 30 A:40,B:20",
                            "onSpeakerVolumes 3 50 B:50,C:20,D:10"));
    EXPECT_THAT(calls("getChannelSpeakerVolumes"),
                ElementsAre("getChannelSpeakerVolumes(room1)", "getChannelSpeakerVolumes(room1)",
                            "getChannelSpeakerVolumes(room1)"));
}

// A media engine may fill a user id to the end of its field without a NUL: every entry reaches
// the vote and the application as the text within its field, cut and terminated there.
TEST_F(SpeakerVolumeReportTest, UserIdsThatFillTheirFieldArePassedOnTerminatedWithinIt) {
    media().setSpeakerIdsUnterminated(true);
    constexpr size_t kField = sizeof(SpeakerVolumeInfo::uid);
    const std::string a(kField, 'a');
    const std::string b(kField + 50, 'b');
    const std::string c(kField, 'c');
    report({{a, 30}, {b, 20}, {c, 10}});
    // One byte of the field goes to the terminator, so an id that fills it exactly loses its last
    // character.
    const std::string kept = a.substr(0, kField - 1);
    EXPECT_THAT(handler.texts(),
                ElementsAre("onActiveSpeaker " + kept,
                            "onSpeakerVolumes 3 20 " + kept + ":30," +
                                b.substr(0, kField - 1) + ":20," + c.substr(0, kField - 1) +
                                ":10"));
}

TEST_F(SpeakerVolumeReportTest, EightReportsWithoutSpeakersMakeNobodyActiveOnce) {
    report({{"A", 30}});
    handler.clear();
    for (int i = 0; i < 9; ++i)
        report({});
    std::vector<std::string> expected(7, "onSpeakerVolumes 0 0 ");
    // A's vote and seven empty ones fill the window of eight; the eighth empty vote pushes A out.
    // The change is told before the volumes of the same report, and the ninth report changes
    // nothing more.
    expected.push_back("onActiveSpeaker ");  // the eighth report outvotes A
    expected.push_back("onSpeakerVolumes 0 0 ");
    expected.push_back("onSpeakerVolumes 0 0 ");
    EXPECT_THAT(handler.texts(), ElementsAreArray(expected));
}

} // namespace orvo::test
