// The channel's stream handling without sockets (the fake room transport, manual channel time,
// the stand-in media engine). Join acknowledgement: the time from handing a "joinRoom"
// acknowledgement of `users` members with two streams each to the channel until its engine
// thread has recorded, subscribed and reported every stream, as a ratio to parsing the same
// text with RapidJSON in the same run (ratio_to_parse; per_user_us shows the growth from 100
// to 1,000 users). Publish to offer: from publish() until the stand-in is asked for the first
// sending offer, the server's acknowledgement given at once, as a ratio to a bare thread
// hand-off (a blocking invoke on an idle thread) of the same run.
#include "common/RapidJsonReader.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/MediaEngineExports.h"
#include "platform/avcore/MediaEngineScript.h"
#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/Thread.h"
#include "room/OrvoChannelImpl.h"
#include "room/engine/MediaEngineHold.h"
#include "tests/support/FakeRoomTransport.h"
#include "tests/support/ManualChannelTime.h"
#include "tests/support/SignalLineJson.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

using namespace orvo;

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

// A channel over the fake transport and the stand-in media engine, on its own engine thread.
class BenchChannel {
public:
    BenchChannel() {
        MediaEngineScript::instance().reset();
        media_ = createMediaEngine("", "");
        thread_.SetName("OrvoEngineImplThread", nullptr);
        thread_.Start();
        ChannelContext context;
        context.appId = "app1";
        mediaHold_.set(media_);
        context.mediaHold = &mediaHold_;
        context.workerThread = &thread_;
        context.asyncInvoker = invoker_;
        context.apiTransport = &transport;
        context.signalTransport = &transport;
        context.apiHost = "api-host.test";
        context.isDefaultChannel = true;
        context.time = &time;
        channel = OrvoChannelImpl::create("room1");
        channel->initChannel(context);
        drain();
    }

    ~BenchChannel() {
        channel->destroy(true);
        drain();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        thread_.Stop();
        MediaEngineScript::instance().reset();
        destroyMediaEngine();
    }

    void drain() { thread_.Invoke([] {}); }

    // Joins up to the sent "joinRoom", leaving first when joined.
    void joinToAck() {
        if (joined_) {
            channel->leaveChannel();
            drain();
            time.advance(OrvoChannelImpl::kLeavePauseMs);
            drain();
        }
        JoinChannelOptions options;
        options.autoPublishAudio = false;
        options.autoPublishVideo = false;
        channel->joinChannel("tok", nullptr, "u1", &options);
        drain();
        transport.answerApi(R"({"result":0,"serial_id":"s1","company_id":"c1",)"
                            R"("join_signal_sign":"sign","user_info":{},"course_addr":[)" +
                            test::lineJson("10.1.0.1", 7101) + "]}");
        drain();
        transport.connected();
        drain();
        joined_ = true;
    }

    FakeRoomTransport transport;
    ManualChannelTime time;
    OrvoChannelImpl* channel = nullptr;

private:
    IMediaEngine* media_ = nullptr;
    MediaEngineHold mediaHold_;  // the channel's way to media_
    Thread thread_;
    std::shared_ptr<AsyncInvoker> invoker_ = std::make_shared<AsyncInvoker>();
    bool joined_ = false;
};

// [0, {...}] with `users` members, each with a camera and a microphone stream.
std::string joinAck(int users) {
    std::string list;
    std::string streams;
    for (int i = 0; i < users; ++i) {
        const std::string uid = "user" + std::to_string(i);
        list += (i ? "," : "") + std::string(R"({"id":")") + uid + R"("})";
        for (const char* kind : {"video:cam0", "audio:audio"}) {
            if (!streams.empty())
                streams += ",";
            streams += R"({"id":"s)" + std::to_string(i) + kind[0] + R"(","user":")" + uid +
                       R"(","extensionId":")" + uid + ":" + kind +
                       R"(","attributes":{"mute_audio":false,"mute_video":false}})";
        }
    }
    return R"([0,{"userlist":[)" + list + R"(],"roominfo":{"streams":[)" + streams + "]}}]";
}

void BM_JoinAcknowledgementOfALargeRoom(benchmark::State& state) {
    const int users = static_cast<int>(state.range(0));
    const std::string ack = joinAck(users);
    BenchChannel bench;
    double handling = 0;
    double parsing = 0;
    for (auto _ : state) {
        bench.joinToAck();
        const Clock::time_point start = Clock::now();
        bench.transport.ack("joinRoom", ack);
        bench.drain();
        const Clock::time_point handled = Clock::now();
        JsonValue parsed;
        parseJsonWithRapidJson(ack, parsed);
        benchmark::DoNotOptimize(parsed);
        const Clock::time_point end = Clock::now();
        handling += secondsBetween(start, handled);
        parsing += secondsBetween(handled, end);
        state.SetIterationTime(secondsBetween(start, handled));
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["streams"] = users * 2;
    state.counters["per_user_us"] = handling / rounds / users * 1e6;
    state.counters["ratio_to_parse"] = parsing > 0 ? handling / parsing : 0;
}
BENCHMARK(BM_JoinAcknowledgementOfALargeRoom)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_PublishToFirstOffer(benchmark::State& state) {
    BenchChannel bench;
    bench.joinToAck();
    bench.transport.ack("joinRoom", "[0,{}]");
    bench.drain();
    std::atomic<int64_t> offeredAt{0};
    MediaEngineScript::instance().onCall("generateOffer", [&] {
        offeredAt.store(Clock::now().time_since_epoch().count());
    });
    Thread idle;
    idle.Start();
    double publishing = 0;
    double handoff = 0;
    int streamId = 0;
    for (auto _ : state) {
        offeredAt.store(0);
        const Clock::time_point start = Clock::now();
        bench.channel->publish("cam0");
        bench.transport.ackTagged("publish", "u1:audio:audio",
                                  "[0,\"s" + std::to_string(++streamId) + "\"]");
        bench.drain();
        const Clock::time_point offered(Clock::duration(offeredAt.load()));
        const Clock::time_point handStart = Clock::now();
        idle.Invoke([] {});
        const Clock::time_point handEnd = Clock::now();
        publishing += secondsBetween(start, offered);
        handoff += secondsBetween(handStart, handEnd);
        state.SetIterationTime(secondsBetween(start, offered));
        bench.channel->unpublish("cam0");
        bench.drain();
    }
    idle.Stop();
    state.counters["ratio_to_handoff"] = handoff > 0 ? publishing / handoff : 0;
}
BENCHMARK(BM_PublishToFirstOffer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
