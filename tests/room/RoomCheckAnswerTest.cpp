/*
 * Feeds hand-built and parsed JSON answers to the readers of the room check and the token renewal,
 * then checks both the returned result and what was written into the session. The fixture's read
 * passes an answer to readCheckRoomAnswer together with a session and a serial reader that counts
 * its calls, so a test can tell how far an answer got before it failed. Tests start from one
 * usable answer and change single keys of it. The session outlives a read, so tests with several
 * reads depend on their order. The last tests cover token renewal and the text an answer leaves in
 * the log.
 */
#include "room/channel/join/RoomCheckAnswer.h"

#include "common/RapidJsonReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace orvo;

namespace {

// Takes an int64_t so that a value such as 1 << 32 reaches the reader whole and is not cut to 0 on
// the way.
JsonValue number(int64_t value) {
    JsonValue v;
    v = value;
    return v;
}

// One course_addr entry. Only the UDP address and port vary, because an empty address or a port of
// 0 is how the tests make an entry unusable.
JsonObject line(const char* udpAddr, int64_t udpPort) {
    return {{"name", JsonValue("line-a")},
            {"signal_tcp_addr", JsonValue("10.0.0.1")},
            {"signal_tcp_port_msg", number(7001)},
            {"signal_tcp_port_wss", number(7443)},
            {"signal_udp_addr", JsonValue(udpAddr)},
            {"signal_udp_port_msg", number(udpPort)},
            {"api_addr", JsonValue("127.0.0.9")}};
}

// A getconfig answer that passes every check, with one usable line.
JsonObject usableAnswer() {
    // Optional keys such as doc_addr, expire_ts and dev_configs are left out on purpose, so a test
    // that needs one adds it and the others see what its absence does.
    return {{"result", number(0)},
            {"serial_id", JsonValue("serial-1")},
            {"serial_type", number(3)},
            {"company_id", JsonValue("company-1")},
            {"company_type", number(2)},
            {"course_addr", JsonValue(JsonArray{JsonValue(line("127.0.0.8", 5000))})},
            {"join_signal_sign", JsonValue("sign-secret")},
            {"user_info", JsonValue(JsonObject{{"country", JsonValue("FI")},
                                               {"city", JsonValue("Oulu")},
                                               {"self_ip", JsonValue("127.0.0.1")}})}};
}

// Keeps one session and one call counter for a test. GoogleTest builds a new fixture for each
// test, so state carries over between reads of the same test but not between tests.
class RoomCheckAnswerTest : public ::testing::Test {
protected:
    RoomCheckResult read(const JsonObject& answer) {
        return readCheckRoomAnswer(JsonValue(answer), session, serialReader);
    }

    ChannelSessionInfo session;
    // Writes into the same session that read passes on, as the real parser does its part of the
    // work. The count shows whether an answer passed the checks that come before the serial is
    // read.
    SerialInfoReader serialReader = [this](const JsonObject& answer) {
        ++serialReads;
        return parseSerialInfo(answer, session);
    };
    int serialReads = 0;
};

} // namespace

// Covers a full success with two lines, the second without a name, which is kept with an empty
// name and not dropped.
TEST_F(RoomCheckAnswerTest, UsableAnswerFillsTheSession) {
    JsonObject answer = usableAnswer();
    JsonObject second = line("127.0.0.7", 5001);
    second.erase("name");  // the name is optional
    answer["course_addr"] = JsonArray{JsonValue(line("127.0.0.8", 5000)), JsonValue(second)};
    // The document address is stored as JSON text, so the plain string abc ends up in the session
    // with its quotes.
    answer["doc_addr"] = "abc";
    answer["expire_ts"] = number(300);

    const RoomCheckResult result = read(answer);
    EXPECT_EQ(result.result, 0);
    EXPECT_TRUE(result.linesReplaced);
    EXPECT_TRUE(result.restartTokenCountdown);
    EXPECT_FALSE(result.hasDevConfigs);
    EXPECT_EQ(session.serialId, "serial-1");
    EXPECT_EQ(session.serialType, 3);
    EXPECT_EQ(session.companyId, "company-1");
    EXPECT_EQ(session.companyType, 2);
    ASSERT_EQ(session.signalLines.size(), 2u);
    const SignalLineInfo& first = session.signalLines[0];
    EXPECT_EQ(first.name, "line-a");
    EXPECT_EQ(first.signal_udp_addr, "127.0.0.8");
    EXPECT_EQ(first.signal_udp_port_msg, 5000);
    EXPECT_EQ(first.api_addr, "127.0.0.9");
    // The two TCP ports share one address and are joined by a bar, the message port first and the
    // wss port after it.
    EXPECT_EQ(signalLineText(first), "signal_tcp: 10.0.0.1:7001|7443, signal_udp: 127.0.0.8:5000, "
                                     "api_addr: 127.0.0.9");
    EXPECT_EQ(session.signalLines[1].name, "");
    EXPECT_EQ(session.signalLines[1].signal_udp_port_msg, 5001);
    EXPECT_EQ(session.joinSignalSign, "sign-secret");
    EXPECT_EQ(session.docAddr, "\"abc\"");
    EXPECT_EQ(session.location.country, "FI");
    EXPECT_EQ(session.location.city, "Oulu");
    EXPECT_EQ(session.location.self_ip, "127.0.0.1");
    // The answer has no isp key, so the field stays at its empty default.
    EXPECT_EQ(session.location.isp, "");
    EXPECT_EQ(session.tokenSecondsLeft, 300);
}

// The rows follow the order of the checks. A missing required key or a nonzero result stops before
// the serial is read; a bad serial, company or course_addr stops after that but before the lines
// are replaced; a list without a usable entry fails only once the lines are replaced. A result
// given as text is accepted, so "4999" gives 4999, while 0.5 gives -1 and is not rounded down to
// success.
TEST_F(RoomCheckAnswerTest, FailuresByAnswerShape) {
    const struct {
        const char* name;
        std::function<void(JsonObject&)> change;
        int result;
        bool serialRead;
        bool linesReplaced;
    } rows[] = {
        {"result only", [](JsonObject& a) { a = {{"result", number(0)}}; }, -1, false, false},
        {"no course_addr", [](JsonObject& a) { a.erase("course_addr"); }, -1, false, false},
        {"no join_signal_sign", [](JsonObject& a) { a.erase("join_signal_sign"); }, -1, false,
         false},
        {"no user_info", [](JsonObject& a) { a.erase("user_info"); }, -1, false, false},
        {"no result", [](JsonObject& a) { a.erase("result"); }, -1, false, false},
        {"server refusal", [](JsonObject& a) { a["result"] = number(4001); }, 4001, false, false},
        {"result as text zero", [](JsonObject& a) { a["result"] = "0"; }, 0, true, true},
        {"result as text code", [](JsonObject& a) { a["result"] = "4999"; }, 4999, false, false},
        // A refusal whose low 32 bits read 0 is still a refusal.
        {"result past 32 bits", [](JsonObject& a) { a["result"] = number(int64_t{1} << 32); }, -1,
         false, false},
        {"result as a fraction", [](JsonObject& a) { a["result"] = 0.5; }, -1, false,
         false},
        {"no serial_id", [](JsonObject& a) { a.erase("serial_id"); }, -1, true, false},
        {"empty serial_id", [](JsonObject& a) { a["serial_id"] = ""; }, -1, true, false},
        {"no company_id at first", [](JsonObject& a) { a.erase("company_id"); }, -1, true, false},
        {"empty course_addr", [](JsonObject& a) { a["course_addr"] = JsonArray{}; }, -1, true,
         false},
        {"course_addr not a list", [](JsonObject& a) { a["course_addr"] = "x"; }, -1, true, false},
        {"no usable line",
         [](JsonObject& a) {
             // The list is not empty, so it gets past the list check, but each of its four entries
             // fails: a null, a UDP port of 0, a missing wss port and a plain text.
             JsonObject noWss = line("127.0.0.8", 5000);
             noWss.erase("signal_tcp_port_wss");
             a["course_addr"] = JsonArray{JsonValue(), JsonValue(line("127.0.0.8", 0)),
                                          JsonValue(noWss), JsonValue("text entry")};
         },
         -1, true, true},
    };
    for (const auto& row : rows) {
        // Each row needs a new session. The row with "0" as text succeeds and stores a company id,
        // and a company id missing later keeps the stored one, so the "no company_id at first" row
        // would otherwise pass with 0.
        session = ChannelSessionInfo();
        serialReads = 0;
        JsonObject answer = usableAnswer();
        row.change(answer);
        const RoomCheckResult result = read(answer);
        EXPECT_EQ(result.result, row.result) << row.name;
        EXPECT_EQ(serialReads > 0, row.serialRead) << row.name;
        EXPECT_EQ(result.linesReplaced, row.linesReplaced) << row.name;
        // Even the row that gets as far as replacing the lines must leave the join signature
        // unset, so the signature may only be stored once a usable line is found.
        if (row.result != 0) {
            EXPECT_TRUE(session.joinSignalSign.empty()) << row.name;
            EXPECT_FALSE(result.restartTokenCountdown) << row.name;
        }
    }
}

// API answer bodies are read with the RapidJSON road, as the channel does.
TEST_F(RoomCheckAnswerTest, AnswerBodyTextAsTheServerSendsIt) {
    // The first line differs from the second in its UDP port of 0, which alone makes it unusable;
    // the second has a port beyond 16 bits and is still kept.
    const std::string body = R"({
        "result": 0, "serial_id": "s-77", "serial_type": 1, "company_id": "c-9",
        "company_type": 4, "join_signal_sign": "sig", "expire_ts": 86400,
        "doc_addr": {"host": "127.0.0.9", "port": 8080},
        "user_info": {"country": "FI", "province": "PP", "city": "Oulu", "isp": "x",
                      "self_ip": "127.0.0.1", "area_id": "7"},
        "course_addr": [
            {"name": "bad", "signal_tcp_addr": "127.0.0.8", "signal_tcp_port_msg": 7001,
             "signal_tcp_port_wss": 7443, "signal_udp_addr": "127.0.0.8",
             "signal_udp_port_msg": 0, "api_addr": "127.0.0.8"},
            {"name": "good", "signal_tcp_addr": "127.0.0.8", "signal_tcp_port_msg": 7001,
             "signal_tcp_port_wss": 7443, "signal_udp_addr": "127.0.0.8",
             "signal_udp_port_msg": 70000, "api_addr": "127.0.0.8"}],
        "dev_configs": ["a", 5]
    })";
    JsonValue answer;
    ASSERT_TRUE(parseJsonWithRapidJson(body, answer));
    const RoomCheckResult result = readCheckRoomAnswer(answer, session, serialReader);
    ASSERT_EQ(result.result, 0);
    ASSERT_EQ(session.signalLines.size(), 1u);
    EXPECT_EQ(session.signalLines[0].name, "good");
    // Accepted as given; the connect call takes the low 16 bits.
    EXPECT_EQ(session.signalLines[0].signal_udp_port_msg, 70000);
    EXPECT_EQ(session.serialId, "s-77");
    EXPECT_EQ(session.companyType, 4);
    // The object is written out again as compact JSON, so the spaces of the body are gone.
    EXPECT_EQ(session.docAddr, R"({"host":"127.0.0.9","port":8080})");
    EXPECT_EQ(session.location.area_id, "7");
    EXPECT_EQ(session.tokenSecondsLeft, 86400);
    // Entries that are not text are turned into text, so the number 5 is handed back as "5".
    EXPECT_EQ(result.devConfigs, (std::vector<std::string>{"a", "5"}));
}

TEST_F(RoomCheckAnswerTest, BodyThatIsNotJsonIsMalformed) {
    // Well-formed JSON, but nested 600 arrays deep, which the parser must refuse.
    const std::string tooDeep = std::string(600, '[') + "0" + std::string(600, ']');
    for (const std::string& body : {std::string("<html>502</html>"), std::string(), tooDeep}) {
        JsonValue answer;
        EXPECT_FALSE(parseJsonWithRapidJson(body, answer));
        // The value left by a failed parse is still handed to the reader, which has to report -1
        // for it and not take it for a success.
        EXPECT_EQ(readCheckRoomAnswer(answer, session, serialReader).result, -1);
    }
    EXPECT_EQ(readCheckRoomAnswer(JsonValue(), session, serialReader).result, -1);
    EXPECT_EQ(readCheckRoomAnswer(JsonValue("{\"result\":0}"), session, serialReader).result, -1);
    // The count covers the five reads above: none of them may get as far as the serial.
    EXPECT_EQ(serialReads, 0);
}

TEST_F(RoomCheckAnswerTest, OnlyTheUsableLineOfTwoIsKept) {
    JsonObject answer = usableAnswer();
    answer["course_addr"] =
        JsonArray{JsonValue(line("127.0.0.8", 0)), JsonValue(line("127.0.0.7", 5002))};
    ASSERT_EQ(read(answer).result, 0);
    ASSERT_EQ(session.signalLines.size(), 1u);
    EXPECT_EQ(session.signalLines[0].signal_udp_addr, "127.0.0.7");
}

// Five reads go through one session, and each expectation builds on what the reads before it left
// there, so the steps cannot be reordered.
TEST_F(RoomCheckAnswerTest, LaterAnswersKeepWhatTheyDoNotCarry) {
    JsonObject first = usableAnswer();
    first["expire_ts"] = number(300);
    ASSERT_EQ(read(first).result, 0);

    // A refusal leaves the earlier identity and lines alone.
    JsonObject refused = usableAnswer();
    refused["result"] = number(4001);
    refused["serial_id"] = "serial-2";
    // An empty list would give -1 by itself; getting 4001 shows that the server's refusal is
    // decided first.
    refused["course_addr"] = JsonArray{};
    EXPECT_EQ(read(refused).result, 4001);
    EXPECT_EQ(session.serialId, "serial-1");
    EXPECT_EQ(session.signalLines.size(), 1u);

    // A company id missing later keeps the first one; a missing user_info key keeps its field;
    // no expire_ts leaves the countdown as it was; no doc_addr empties it.
    JsonObject later = usableAnswer();
    later.erase("company_id");
    // Only isp is carried, so it is written while the country from the first answer stays.
    later["user_info"] = JsonObject{{"isp", JsonValue("acme")}};
    later["doc_addr"] = JsonObject{{"k", JsonValue("v")}};
    RoomCheckResult result = read(later);
    EXPECT_EQ(result.result, 0);
    EXPECT_FALSE(result.restartTokenCountdown);
    EXPECT_EQ(session.companyId, "company-1");
    EXPECT_EQ(session.location.country, "FI");
    EXPECT_EQ(session.location.isp, "acme");
    EXPECT_EQ(session.docAddr, "{\"k\":\"v\"}");
    EXPECT_EQ(session.tokenSecondsLeft, 300);
    // The usable answer has no doc_addr, so this read clears the text stored by the one before.
    EXPECT_EQ(read(usableAnswer()).result, 0);
    EXPECT_EQ(session.docAddr, "");

    // An answer that fails for want of a usable line still writes its serial and empties lines.
    JsonObject unusable = usableAnswer();
    unusable["serial_id"] = "serial-3";
    // The empty UDP address makes the only entry unusable. The old lines are gone by the time the
    // failure is known, so a caller can get -1 and an empty list together.
    unusable["course_addr"] = JsonArray{JsonValue(line("", 5000))};
    result = read(unusable);
    EXPECT_EQ(result.result, -1);
    EXPECT_TRUE(result.linesReplaced);
    EXPECT_EQ(session.serialId, "serial-3");
    EXPECT_TRUE(session.signalLines.empty());
}

TEST_F(RoomCheckAnswerTest, DeviceConfigurationsAreHandedBackInOrder) {
    JsonObject answer = usableAnswer();
    answer["dev_configs"] = JsonArray{JsonValue("aec=off"), JsonValue("agc=on")};
    // The middle entry has no value: it is left out and counted as malformed, while the two around
    // it keep their order. The number 1 comes back as the text "1".
    answer["dev_related_cfgs"] =
        JsonArray{JsonValue(JsonObject{{"type", JsonValue("jniaudio")}, {"value", number(1)}}),
                  JsonValue(JsonObject{{"type", JsonValue("x")}}),
                  JsonValue(JsonObject{{"type", JsonValue("cam")}, {"value", JsonValue("v")}})};
    RoomCheckResult result = read(answer);
    EXPECT_TRUE(result.hasDevConfigs);
    EXPECT_EQ(result.devConfigs, (std::vector<std::string>{"aec=off", "agc=on"}));
    ASSERT_EQ(result.devRelatedConfigs.size(), 2u);
    EXPECT_EQ(result.devRelatedConfigs[0].type, "jniaudio");
    EXPECT_EQ(result.devRelatedConfigs[0].value, "1");
    EXPECT_EQ(result.devRelatedConfigs[1].type, "cam");
    EXPECT_EQ(result.malformedDevRelatedConfigs, 1);

    // A present "dev_configs" that is no list still reaches the owner, as an empty list; a
    // malformed answer hands nothing back.
    answer["dev_configs"] = "x";
    // With the related list removed, only the malformed "dev_configs" is left to set
    // hasDevConfigs.
    answer.erase("dev_related_cfgs");
    result = read(answer);
    EXPECT_TRUE(result.hasDevConfigs);
    EXPECT_TRUE(result.devConfigs.empty());
    // "dev_configs" is still present here, but the empty line list makes the answer fail, so the
    // flag stays false.
    answer["course_addr"] = JsonArray{};
    EXPECT_FALSE(read(answer).hasDevConfigs);
}

// Renewal answers spell the key expirets, and a missing result counts as 0. The session starts at
// 42 so that the change to 600 is visible.
TEST(RenewTokenAnswerTest, ResultAndCountdown) {
    ChannelSessionInfo session;
    session.tokenSecondsLeft = 42;
    RenewTokenResult result =
        readRenewTokenAnswer(JsonValue(JsonObject{{"expirets", number(600)}}), session);
    EXPECT_EQ(result.result, 0);
    EXPECT_TRUE(result.restartTokenCountdown);
    EXPECT_EQ(session.tokenSecondsLeft, 600);

    // A refusal ignores the 900 it carries: the seconds stay at 600 and the countdown is not
    // restarted.
    result = readRenewTokenAnswer(
        JsonValue(JsonObject{{"result", number(31003)}, {"expirets", number(900)}}), session);
    EXPECT_EQ(result.result, 31003);
    EXPECT_FALSE(result.restartTokenCountdown);
    EXPECT_EQ(session.tokenSecondsLeft, 600);

    // As in the room check, a result whose low 32 bits are 0 becomes -1 and not a success.
    result = readRenewTokenAnswer(
        JsonValue(JsonObject{{"result", number(int64_t{1} << 32)}, {"expirets", number(900)}}),
        session);
    EXPECT_EQ(result.result, -1);
    EXPECT_FALSE(result.restartTokenCountdown);
    EXPECT_EQ(session.tokenSecondsLeft, 600);

    // Success without expirets gives no new time to count from, so no restart is asked for.
    result = readRenewTokenAnswer(JsonValue(JsonObject{{"result", number(0)}}), session);
    EXPECT_FALSE(result.restartTokenCountdown);
    // A null answer counts as success here, while the room check reads the same value as -1.
    EXPECT_EQ(readRenewTokenAnswer(JsonValue(), session).result, 0);
}

// The token keys differ in spelling, letter case and depth: one at the top, one inside an object
// and one inside a list. Removal has to reach each of them.
TEST(AnswerLogTextTest, LeavesOutTheJoinSignatureAndTokens) {
    JsonObject answer = usableAnswer();
    answer["result"] = number(31001);
    answer["token"] = "tok-secret";
    answer["user_info"] = JsonObject{{"accessToken", JsonValue("nested-secret")},
                                     {"city", JsonValue("Oulu")}};
    answer["course_addr"] = JsonArray{JsonValue(JsonObject{{"Token", JsonValue("in-list")}})};
    const std::string text = answerTextForLog(JsonValue(answer));
    EXPECT_EQ(text.find("sign-secret"), std::string::npos) << text;
    // The key itself must be gone too, not just its value.
    EXPECT_EQ(text.find("join_signal_sign"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("in-list"), std::string::npos) << text;
    // The other keys must survive, including the city that sits beside a removed token, so the log
    // stays useful for finding out why an answer was refused.
    EXPECT_NE(text.find("\"result\":31001"), std::string::npos) << text;
    EXPECT_NE(text.find("\"city\":\"Oulu\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"serial_id\":\"serial-1\""), std::string::npos) << text;
    EXPECT_EQ(answerTextForLog(JsonValue()), "null");
}
