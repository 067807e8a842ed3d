#include "room/channel/messages/PushUrlMask.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace {

TEST(PushUrlMaskTest, OnlySchemeHostAndPortStayReadable) {
    const struct {
        const char* url;
        const char* shown;
    } rows[] = {
        {"rtmp://push.example.com/live/sk-0123456789abcdef",
         "rtmp://push.example.com/******/sk-******def"},
        {"rtmp://cdn.example.com:1935/app/stream?auth_key=1700000000-0-0-abcdef&txTime=65A0",
         "rtmp://cdn.example.com:1935/******/s******m?auth_key=170******def&txTime=******"},
        {"rtmp://publisher:hunter2pass@cdn.example.com/live/key",
         "rtmp://pub******ass@cdn.example.com/******/******"},
        {"srt://relay.example.com:9000?streamid=#!::r=live/key,m=publish",
         "srt://relay.example.com:9000?streamid=#!::******ish"},
        // Empty parts stay empty; a query piece without '=' is all value.
        {"rtmp://h/a//b?&flag&k=", "rtmp://h/******//******?&******&k="},
        {"rtmp://cdn.example.com", "rtmp://cdn.example.com"},
        {"rtmp://cdn.example.com/live/", "rtmp://cdn.example.com/******/"},
        // Without a scheme (or with a "://" that follows no scheme) nothing is known: all hidden.
        {"cdn.example.com/live/key", "cdn******key"},
        {"live/x?u=rtmp://h", "liv******//h"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(maskPushUrl(row.url), row.shown) << row.url;
}

} // namespace
