/*
 * Pins the channel id rule and the exact text of two HTTP requests, one that fetches a channel's
 * configuration and one that renews a token. A query record is turned into text by its own
 * function, and a make function checks the record's values before it fills an HttpApiRequest with
 * host, path and that text. The tests compare whole strings, so a change in the order or presence
 * of a pair shows up here.
 */
#include "room/channel/join/ChannelApiRequests.h"
#include "room/ChannelIdRule.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace {

// A query with its optional pairs filled and acceptable values, so a test that changes one field
// knows that field caused the difference.
GetConfigQuery fullQuery() {
    GetConfigQuery query;
    query.channelId = "room7";
    query.userId = "u-1";
    query.appId = "app42";
    query.token = "tok.abc";
    query.channelType = channelTypeText(0);
    query.bundleId = "test.orvokit.app";
    return query;
}

} // namespace

TEST(ChannelIdRuleTest, OnlyOneTo64AsciiLettersAndDigits) {
    // The lengths 64 and 65 sit on both sides of the limit. The last id is built with an explicit
    // length: as a plain literal it would end at the zero byte and become the valid id "a".
    const struct {
        std::string id;
        bool valid;
    } cases[] = {
        {std::string(64, 'a'), true},
        {"Room42", true},
        {"0", true},
        {std::string(65, 'a'), false},
        {"", false},
        {"a-b", false},
        {"a b", false},
        {"a_b", false},
        {"caf\xc3\xa9", false},  // a letter outside ASCII
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidChannelId(c.id), c.valid) << c.id;
}

TEST(ChannelApiRequestsTest, GetConfigQueryKeepsKeyOrderAndLeavesOutEmptyOptionalPairs) {
    GetConfigQuery query = fullQuery();
    EXPECT_EQ(getConfigQueryText(query),
              "channel_id=room7&user_id=u-1&app_id=app42&token=tok.abc&restrict=0"
              "&channel_type=1&bundle_id=test.orvokit.app");
    // With false the token's value is dropped but its pair stays, as "token=". An empty token, as
    // below, removes the pair altogether.
    EXPECT_EQ(getConfigQueryText(query, false),
              "channel_id=room7&user_id=u-1&app_id=app42&token=&restrict=0"
              "&channel_type=1&bundle_id=test.orvokit.app");

    query.appId.clear();
    query.token.clear();
    query.bundleId.clear();
    query.channelType = channelTypeText(1);
    EXPECT_EQ(getConfigQueryText(query), "channel_id=room7&user_id=u-1&restrict=0&channel_type=0");
    // The type is copied as text, so a value that channelTypeText gives for none of the profiles
    // tested here still reaches the query.
    query.channelType = "2";  // the network test's own type
    EXPECT_EQ(getConfigQueryText(query), "channel_id=room7&user_id=u-1&restrict=0&channel_type=2");
}

TEST(ChannelApiRequestsTest, ChannelTypeIsOneOnlyForTheCommunicationProfile) {
    EXPECT_EQ(channelTypeText(0), "1");
    EXPECT_EQ(channelTypeText(1), "0");
    EXPECT_EQ(channelTypeText(-3), "0");
}

TEST(ChannelApiRequestsTest, GetConfigRequestCarriesHostPathAndQuery) {
    HttpApiRequest request;
    // Filled beforehand to show that the builder resets these fields: 9 must become 0 and the text
    // empty.
    request.userValue = 9;
    request.userText = "stale";
    ASSERT_TRUE(makeGetConfigRequest(fullQuery(), "127.0.0.5", request));
    EXPECT_EQ(request.protocol, "HTTP");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.host, "127.0.0.5");
    EXPECT_EQ(request.path, "/ClientAPI/v3/getconfig");
    EXPECT_EQ(request.query, getConfigQueryText(fullQuery()));
    EXPECT_TRUE(request.text4.empty());
    EXPECT_TRUE(request.text5.empty());
    EXPECT_EQ(request.userValue, 0u);
    EXPECT_TRUE(request.userText.empty());
    EXPECT_TRUE(request.isValid());
}

// Unlike the configuration query, this one keeps the pair of an empty value.
TEST(ChannelApiRequestsTest, RenewTokenRequestHasEveryPairEvenWithAnEmptyToken) {
    RenewTokenQuery query{"room7", "app42", "u-1", ""};
    EXPECT_EQ(renewTokenQueryText(query), "channel=room7&authkey=app42&userid=u-1&token=");
    query.token = "fresh";
    HttpApiRequest request;
    ASSERT_TRUE(makeRenewTokenRequest(query, "127.0.0.5", request));
    EXPECT_EQ(request.path, "/ClientAPI/renewToken");
    EXPECT_EQ(request.host, "127.0.0.5");
    EXPECT_EQ(request.query, "channel=room7&authkey=app42&userid=u-1&token=fresh");
    EXPECT_TRUE(request.isValid());
    // The answer's handling reads the token back from the query it answers.
    EXPECT_EQ(tokenOfRenewTokenQuery(request.query), "fresh");
    // The text is channel=r&authkey=&token=app&userid=u&token= and the answer must come from the
    // last token pair, which is empty, not from the one inside the app id. Such an app id gets
    // this far only because renewTokenQueryText does not check values; makeRenewTokenRequest
    // refuses it.
    EXPECT_EQ(tokenOfRenewTokenQuery(renewTokenQueryText({"r", "&token=app", "u", ""})), "");
    EXPECT_EQ(tokenOfRenewTokenQuery("channel=r&authkey=a&userid=u"), "");
}

TEST(ChannelApiRequestsTest, QueryValuesThatWouldReshapeTheQueryAreRefused) {
    // Values are refused rather than escaped: & and = would start or split a pair, # would end the
    // query, and % or + could be decoded into another character. Control characters, spaces and
    // the zero byte are refused as well, while an empty value is accepted.
    const struct {
        std::string value;
        bool safe;
    } cases[] = {
        {"", true},
        {"user.name_1-2~x:y@z", true},
        {"\xe7\x94\xa8\xe6\x88\xb7", true},  // UTF-8 text passes unchanged
        {"a&token=x", false},
        {"a=b", false},
        {"a?b", false},
        {"a#b", false},
        {"a%26b", false},
        {"a+b", false},
        {"a b", false},
        {"a\tb", false},
        {"a\r\nb", false},
        {std::string("a\0b", 3), false},
        {"a\x7f", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSafeQueryValue(c.value), c.safe) << c.value;

        GetConfigQuery withUser = fullQuery();
        withUser.userId = c.value;
        GetConfigQuery withToken = fullQuery();
        withToken.token = c.value;
        // Reused by all the builds of this round, which look only at the result; what a refused
        // build leaves behind is checked after the loop.
        HttpApiRequest request;
        EXPECT_EQ(makeGetConfigRequest(withUser, "h", request), c.safe) << c.value;
        EXPECT_EQ(makeGetConfigRequest(withToken, "h", request), c.safe) << c.value;
        EXPECT_EQ(makeRenewTokenRequest({"room7", "app42", c.value, "t"}, "h", request), c.safe)
            << c.value;
        EXPECT_EQ(makeRenewTokenRequest({"room7", "app42", "u", c.value}, "h", request), c.safe)
            << c.value;
        // The app id and the bundle id go into the same queries.
        GetConfigQuery withApp = fullQuery();
        withApp.appId = c.value;
        GetConfigQuery withBundle = fullQuery();
        withBundle.bundleId = c.value;
        EXPECT_EQ(makeGetConfigRequest(withApp, "h", request), c.safe) << c.value;
        EXPECT_EQ(makeGetConfigRequest(withBundle, "h", request), c.safe) << c.value;
        EXPECT_EQ(makeRenewTokenRequest({"room7", c.value, "u", "t"}, "h", request), c.safe)
            << c.value;
    }
    // A new request, so empty fields prove that the refused build wrote neither host nor query.
    // The token would have added a second user_id pair.
    HttpApiRequest untouched;
    GetConfigQuery bad = fullQuery();
    bad.token = "x&user_id=admin";
    EXPECT_FALSE(makeGetConfigRequest(bad, "h", untouched));
    EXPECT_TRUE(untouched.host.empty());
    EXPECT_TRUE(untouched.query.empty());
}
