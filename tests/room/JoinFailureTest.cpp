/*
 * Checks the table that turns a server's join result into an error code, a message and a report
 * text. Listed results have fixed texts, and any other number goes through a fallback that builds
 * both texts from the number itself.
 */
#include "room/channel/join/JoinFailure.h"

#include <gtest/gtest.h>

using namespace orvo;

// The message and the report text differ for listed results but are equal in the fallback: 12345
// gives error 5 and "Join channel failed (12345)." twice. 4000 and 31004 sit right beside 4001 and
// 31003, so matching by range would fail here. 0 and -1 take the fallback too: the function
// doesn't treat 0 as success.
TEST(JoinFailureTest, EachServerResultHasItsErrorMessageAndReportText) {
    const struct {
        int serverResult;
        int errorCode;
        const char* message;
        const char* reportText;
    } rows[] = {
        {3002, 101, "Join channel failed, company frozen.", "公司已经冻结"},
        {4001, 101, "Join channel failed, invalid company.", "无效的企业"},
        {4007, 101, "Join channel failed, invalid channel.", "通道异常"},
        {4112, 107, "Enterprise concurrent points exceed the limit.", "点数超限"},
        {4999, 104, "Join channel failed, user is in blacklist.", "黑名单"},
        {11001, 101, "Join channel failed, invalid channel id.", "通道名字不合法"},
        {21001, 101, "Join channel failed, not a paas appid.", "企业类型非pass类型"},
        {21002, 101, "Join channel failed, internal error.", "内部编号异常"},
        {21003, 101, "Join channel failed, failed to create channel.", "通道创建失败"},
        {31001, 110, "Join channel failed, failed to verify token.", "token验证失败"},
        {31002, 110, "Join channel failed, exception occur when verifing token.", "token解密异常"},
        {31003, 109, "Join channel failed", "token过期"},
        // Unlisted codes, neighbours of listed ones included, report their own number.
        {12345, 5, "Join channel failed (12345).", "Join channel failed (12345)."},
        {4000, 5, "Join channel failed (4000).", "Join channel failed (4000)."},
        {31004, 5, "Join channel failed (31004).", "Join channel failed (31004)."},
        {0, 5, "Join channel failed (0).", "Join channel failed (0)."},
        {-1, 5, "Join channel failed (-1).", "Join channel failed (-1)."},
    };
    for (const auto& row : rows) {
        const JoinFailure failure = joinFailureFor(row.serverResult);
        // The server result is printed on a mismatch, since the rows share one loop.
        EXPECT_EQ(failure.errorCode, row.errorCode) << row.serverResult;
        EXPECT_EQ(failure.message, row.message) << row.serverResult;
        EXPECT_EQ(failure.reportText, row.reportText) << row.serverResult;
    }
}
