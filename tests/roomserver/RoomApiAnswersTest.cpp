/*
 * Checks the HTTP API answers of the room server by building queries and reading replies with the
 * client's own code, so that both sides are held to one format. A query goes through
 * RoomApiAnswers::answer(), and readGetConfig() parses the reply body into the fixture's session,
 * where the tests look for the signalling address, the join signature and the token's lifetime.
 * Refusals are checked by the result code in the body. The last two tests cover query parsing and
 * the signer on their own.
 */
#include "tools/roomserver/RoomApiAnswers.h"

#include "common/RapidJsonReader.h"
#include "room/channel/join/ChannelApiRequests.h"
#include "room/channel/join/RoomCheckAnswer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace orvo;

namespace {

class RoomApiAnswersTest : public ::testing::Test {
protected:
    // Besides returning the result, this fills session as the client would, so a test must call it
    // before it looks at session. The callback parses the serial info into the same session.
    RoomCheckResult readGetConfig(const RoomApiAnswers::Reply& reply) {
        JsonValue answer;
        EXPECT_TRUE(parseJsonWithRapidJson(reply.body, answer)) << reply.body;
        return readCheckRoomAnswer(answer, session,
                                   [this](const JsonObject& a) { return parseSerialInfo(a, session); });
    }

    // The token is a recognisable text so that a test can search the printed line for it. Queries
    // that this builder cannot produce, such as a repeated parameter, are written by hand in the
    // tests.
    static std::string getConfigQuery(const std::string& channelId, const std::string& userId,
                                      const std::string& channelType = channelTypeText(0)) {
        GetConfigQuery query;
        query.channelId = channelId;
        query.userId = userId;
        query.appId = "app";
        query.token = "secret-token";
        query.channelType = channelType;
        return getConfigQueryText(query);
    }

    // Declared before answers, whose initialiser uses it; the tests also sign with it to compare.
    JoinSigner signer{"secret of the test"};
    // The signalling host and port handed to clients, and the seconds a token is good for.
    RoomApiAnswers answers{signer, {"127.0.0.5", 4567, 300}};
    ChannelSessionInfo session;
};

} // namespace

TEST_F(RoomApiAnswersTest, GetConfigPointsTheChannelAtTheSignallingServer) {
    RoomApiAnswers::Reply reply =
        answers.answer(kGetConfigPath, getConfigQuery("demo", "u1"), "127.0.0.1");
    EXPECT_EQ("200", reply.status);
    RoomCheckResult result = readGetConfig(reply);
    ASSERT_EQ(0, result.result);
    ASSERT_EQ(1u, session.signalLines.size());
    EXPECT_EQ("127.0.0.5", session.signalLines[0].signal_udp_addr);
    EXPECT_EQ(4567, session.signalLines[0].signal_udp_port_msg);
    EXPECT_EQ("127.0.0.5", session.signalLines[0].api_addr);
    EXPECT_EQ("demo", session.serialId);
    // The client gets the signature ready made and only passes it on when it joins, so it must be
    // the very one the signalling server will check for this room and user.
    EXPECT_EQ(signer.sign("demo", "u1"), session.joinSignalSign);
    EXPECT_TRUE(signer.verify("demo", "u1", session.joinSignalSign));
    // The address comes from the last argument of answer(), the caller's, and not from the
    // signalling host.
    EXPECT_EQ("127.0.0.1", session.location.self_ip);
    EXPECT_TRUE(result.restartTokenCountdown);
    EXPECT_EQ(300, session.tokenSecondsLeft);
    EXPECT_EQ("getconfig of u1 for demo: signalling at 127.0.0.5:4567, token good for 300 s",
              reply.line);
    // The printed line tells of the token's lifetime but must not give away the token itself.
    EXPECT_EQ(std::string::npos, reply.line.find("secret-token"));
}

TEST_F(RoomApiAnswersTest, RefusedQueries) {
    struct Case {
        std::string path;
        std::string query;
        int result;
    };
    // Two codes are kept apart: kResultInvalidChannelId for a channel id that is malformed or not
    // open to this user, and kResultMalformed for the other faults of a query. Lengths are tried
    // just past the limit: a user id of 1025 characters is refused here, and one of 1024 is served
    // below.
    const std::vector<Case> cases = {
        {kGetConfigPath, getConfigQuery("demo_1", "u1"), RoomApiAnswers::kResultInvalidChannelId},
        {kGetConfigPath, getConfigQuery(std::string(65, 'a'), "u1"),
         RoomApiAnswers::kResultInvalidChannelId},
        {kGetConfigPath, "channel_id=demo&restrict=0", RoomApiAnswers::kResultMalformed},
        {kGetConfigPath, "channel_id=demo&user_id=u 1", RoomApiAnswers::kResultMalformed},
        {kGetConfigPath, "channel_id=demo&user_id=u1&user_id=u2", RoomApiAnswers::kResultMalformed},
        {kGetConfigPath, "channel_id=demo&user_id", RoomApiAnswers::kResultMalformed},
        // User ids the client refuses as its own: one with ':' would name another's streams.
        {kGetConfigPath, getConfigQuery("demo", "u1:video"), RoomApiAnswers::kResultMalformed},
        {kGetConfigPath, getConfigQuery("demo", std::string(1025, 'u')),
         RoomApiAnswers::kResultMalformed},
        // A network-test room belongs to the GUID of its id, and its suffix is exact.
        {kGetConfigPath,
         getConfigQuery("0f8e2a3c-5b6d-4e7f-8a9b-0c1d2e3f4a5b:serverMediaNetDect", "u1"),
         RoomApiAnswers::kResultInvalidChannelId},
        {kGetConfigPath,
         getConfigQuery("0f8e2a3c-5b6d-4e7f-8a9b-0c1d2e3f4a5b:servermedianetdect",
                        "0f8e2a3c-5b6d-4e7f-8a9b-0c1d2e3f4a5b"),
         RoomApiAnswers::kResultInvalidChannelId},
        {kGetConfigPath,
         getConfigQuery("0F8E2A3C-5B6D-4E7F-8A9B-0C1D2E3F4A5B:serverMediaNetDect",
                        "0F8E2A3C-5B6D-4E7F-8A9B-0C1D2E3F4A5B"),
         RoomApiAnswers::kResultInvalidChannelId},
        // The query a client builds always holds "restrict=0" and one of the channel types.
        {kGetConfigPath, "channel_id=demo&user_id=u1&channel_type=1",
         RoomApiAnswers::kResultMalformed},
        {kGetConfigPath, "channel_id=demo&user_id=u1&restrict=1&channel_type=1",
         RoomApiAnswers::kResultMalformed},
        {kGetConfigPath, "channel_id=demo&user_id=u1&restrict=0", RoomApiAnswers::kResultMalformed},
        {kGetConfigPath, getConfigQuery("demo", "u1", "3"), RoomApiAnswers::kResultMalformed},
        // The network test's type is for its room, and its room is for it.
        {kGetConfigPath, getConfigQuery("demo", "u1", "2"), RoomApiAnswers::kResultMalformed},
        {kGetConfigPath,
         getConfigQuery("0f8e2a3c-5b6d-4e7f-8a9b-0c1d2e3f4a5b:serverMediaNetDect",
                        "0f8e2a3c-5b6d-4e7f-8a9b-0c1d2e3f4a5b", channelTypeText(1)),
         RoomApiAnswers::kResultMalformed},
        {kRenewTokenPath, "channel=demo&authkey=app&token=t", RoomApiAnswers::kResultMalformed},
        {kRenewTokenPath, "channel=demo&userid=u1&token=t", RoomApiAnswers::kResultMalformed},
    };
    for (const Case& c : cases) {
        RoomApiAnswers::Reply reply = answers.answer(c.path, c.query, "127.0.0.1");
        // A refusal is still HTTP 200; only the result in the body tells it from a success.
        EXPECT_EQ("200", reply.status) << c.query;
        JsonValue body;
        ASSERT_TRUE(parseJsonWithRapidJson(reply.body, body));
        EXPECT_EQ(c.result, body.asObject()["result"].asInt()) << c.query;
        // The client reads the code of a room check refusal, not a malformed answer.
        if (c.path == kGetConfigPath) {
            // Renewal answers have another reader, so only the room checks go through this one.
            EXPECT_EQ(c.result, readGetConfig(reply).result) << c.query;
        }
    }
    // The longest user id the client sends is served.
    const std::string longest(1024, 'u');
    RoomApiAnswers::Reply served =
        answers.answer(kGetConfigPath, getConfigQuery("demo", longest), "127.0.0.1");
    EXPECT_EQ(0, readGetConfig(served).result);
    // So is a channel of the live profile.
    EXPECT_EQ(0, readGetConfig(answers.answer(kGetConfigPath,
                                              getConfigQuery("demo", "u1", channelTypeText(1)),
                                              "127.0.0.1"))
                     .result);
    // Only a path the API does not know gives an HTTP error.
    RoomApiAnswers::Reply unknown = answers.answer("/ClientAPI/other", "", "127.0.0.1");
    EXPECT_EQ("404", unknown.status);
}

TEST_F(RoomApiAnswersTest, GetConfigServesANetworkTestRoomToItsUser) {
    const std::string user = "0f8e2a3c-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
    const std::string room = user + ":serverMediaNetDect";
    // Three things must agree for this room to be served: the user is the part of the room id
    // before the colon, the suffix is exact, and the channel type is "2".
    RoomApiAnswers::Reply reply =
        answers.answer(kGetConfigPath, getConfigQuery(room, user, "2"), "127.0.0.1");
    RoomCheckResult result = readGetConfig(reply);
    ASSERT_EQ(0, result.result) << reply.body;
    EXPECT_EQ(room, session.serialId);
    EXPECT_TRUE(signer.verify(room, user, session.joinSignalSign)) << reply.body;
}

TEST_F(RoomApiAnswersTest, RenewTokenRestartsTheCountdown) {
    RenewTokenQuery query{"demo", "app", "u1", "new-token"};
    RoomApiAnswers::Reply reply = answers.answer(kRenewTokenPath, renewTokenQueryText(query),
                                                 "127.0.0.1");
    JsonValue body;
    ASSERT_TRUE(parseJsonWithRapidJson(reply.body, body));
    // The reader writes the new lifetime into session; the flag in its result tells the caller to
    // start the countdown again from there.
    RenewTokenResult result = readRenewTokenAnswer(body, session);
    EXPECT_EQ(0, result.result);
    EXPECT_TRUE(result.restartTokenCountdown);
    EXPECT_EQ(300, session.tokenSecondsLeft);
    EXPECT_EQ(std::string::npos, reply.line.find("new-token"));
}

TEST(RoomApiQueryTest, ParsesPairs) {
    std::map<std::string, std::string> pairs;
    ASSERT_TRUE(RoomApiAnswers::parseQuery("a=1&b=&c=x=y", pairs));
    // A pair is split at its first '=', so "c=x=y" gives c the value "x=y", and "b=" is a pair
    // with an empty value.
    EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}, {"b", ""}, {"c", "x=y"}}), pairs);
    // The map still holds the pairs of the first call: parsing an empty query succeeds and must
    // leave it empty, not add to it.
    EXPECT_TRUE(RoomApiAnswers::parseQuery("", pairs));
    EXPECT_TRUE(pairs.empty());
    // In order: no '=', an empty name, an empty pair at the end, a repeated name, and an empty
    // pair in the middle.
    for (const char* bad : {"a", "=1", "a=1&", "a=1&a=2", "a=1&&b=2"})
        EXPECT_FALSE(RoomApiAnswers::parseQuery(bad, pairs)) << bad;
}

TEST(JoinSignerTest, SignatureBindsRoomAndUserToTheSecret) {
    JoinSigner signer("one secret");
    const std::string sign = signer.sign("demo", "u1");
    EXPECT_EQ(64u, sign.size());
    EXPECT_TRUE(signer.verify("demo", "u1", sign));
    EXPECT_FALSE(signer.verify("demo", "u2", sign));
    // Room and user joined together read "demou1" in both cases, so this fails if the signature
    // does not mark where the room ends.
    EXPECT_FALSE(signer.verify("demou", "1", sign));
    // A signature with its first character cut off, 63 long, must be refused rather than compared
    // in part.
    EXPECT_FALSE(signer.verify("demo", "u1", sign.substr(1)));
    EXPECT_FALSE(JoinSigner("other secret").verify("demo", "u1", sign));
    // Each call makes a new secret, so signatures from one random signer mean nothing to another.
    EXPECT_NE(JoinSigner::withRandomSecret().sign("demo", "u1"),
              JoinSigner::withRandomSecret().sign("demo", "u1"));
}
