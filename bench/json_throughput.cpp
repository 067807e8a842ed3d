#include "common/JsonReader.h"
#include "common/JsonValue.h"
#include "common/RapidJsonReader.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cstdlib>
#include <string>

using namespace orvo;

// Parse and write throughput of the texts the channel handles most: the getconfig answer, the
// "joinRoom" acknowledgement of a full room (and of a room of 6000, about 600 KB) and small server
// notifications. Bytes are those of the text read or written, so the counters read as MB/s.
// Each of the system's readers and its writer also runs RapidJSON on the same text alternately
// with itself: "x_rapidjson" is its speed as a ratio of RapidJSON's (DOM parse or Writer).

namespace {

enum class Sample { RoomAnswer, JoinAckThousandUsers, JoinAckSixThousandUsers, Notification };

std::string number(long long value) { return std::to_string(value); }

// A getconfig answer of about 5 KB: signalling lines, the join signature, the location and the
// device settings.
std::string roomAnswer() {
    std::string text = "{\"code\":0,\"msg\":\"ok\",\"serial_id\":\"b0d5c7e2a91f4e63\",\"serial_type\":1,"
                       "\"company_id\":\"70412\",\"company_type\":2,\"course_addr\":[";
    for (int line = 0; line < 16; ++line) {
        if (line > 0)
            text += ',';
        const std::string host = "10.20." + number(line) + "." + number(100 + line);
        text += "{\"name\":\"line-" + number(line) + "\",\"signal_tcp_addr\":\"" + host +
                "\",\"signal_tcp_port_msg\":" + number(7000 + line) +
                ",\"signal_tcp_port_wss\":" + number(7443 + line) + ",\"signal_udp_addr\":\"" +
                host + "\",\"signal_udp_port_msg\":" + number(9000 + line) +
                ",\"api_addr\":\"api-" + number(line) + ".rooms.example.net\"}";
    }
    text += "],\"join_signal_sign\":\"";
    for (int i = 0; i < 512; ++i)
        text += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 37) % 64];
    text += "\",\"doc_addr\":{\"url\":\"https:\\/\\/doc.example.net\\/room\\/b0d5c7e2\","
            "\"token\":\"d41d8cd98f00b204e9800998ecf8427e\"},"
            "\"user_info\":{\"country\":\"Suomi\",\"province\":\"Uusimaa\",\"city\":\"Espoo\","
            "\"isp\":\"Elisa\",\"self_ip\":\"203.0.113.7\",\"area_id\":\"358\"},"
            "\"expire_ts\":86400,\"device\":{";
    for (int key = 0; key < 40; ++key) {
        if (key > 0)
            text += ',';
        text += "\"setting_" + number(key) + "\":" +
                (key % 3 == 0 ? std::string("true") : key % 3 == 1 ? number(key * 1000) : "1.25");
    }
    return text + "}}";
}

// The "joinRoom" acknowledgement of a room that holds users, each with properties.
std::string joinAck(int users) {
    std::string text = "[0,{\"currServerTs\":1766742000123,\"userlist\":[";
    for (int user = 0; user < users; ++user) {
        if (user > 0)
            text += ',';
        text += "{\"id\":\"user" + number(100000 + user) +
                "\",\"properties\":{\"nick\":\"Guest \\u00e9 " + number(user) +
                "\",\"role\":" + number(user % 2 + 1) + ",\"muted\":" +
                (user % 5 == 0 ? "true" : "false") + "},\"fromChannelName\":\"\"}";
    }
    text += "],\"roominfo\":{\"actionID\":\"a7c1\",\"streams\":[";
    for (int stream = 0; stream < 20; ++stream) {
        if (stream > 0)
            text += ',';
        text += "{\"streamId\":\"s" + number(stream) + "\",\"uid\":\"user" +
                number(100000 + stream) + "\",\"type\":\"video\",\"width\":1280,\"height\":720}";
    }
    return text + "]},\"msglist\":[],\"sdkmsglist\":{},\"cdnliveinfos\":{}}]";
}

// A server notification of about 1 KB: a stream with its attributes and a quoted message.
std::string notification() {
    std::string text = "[\"onAddStream\",{\"stream\":{\"streamId\":\"user100042:video:cam-1\","
                       "\"uid\":\"user100042\",\"type\":\"video\",\"sourceId\":\"cam-1\","
                       "\"attributes\":{";
    for (int key = 0; key < 24; ++key) {
        if (key > 0)
            text += ',';
        text += "\"attr" + number(key) + "\":" + number(key * 17);
    }
    text += "},\"labels\":{";
    for (int key = 0; key < 12; ++key) {
        if (key > 0)
            text += ',';
        text += "\"label" + number(key) + "\":\"camera-label-" + number(key) + "\"";
    }
    text += "},\"layers\":[";
    for (int layer = 0; layer < 3; ++layer) {
        if (layer > 0)
            text += ',';
        text += "{\"width\":" + number(320 << layer) + ",\"height\":" + number(180 << layer) +
                ",\"fps\":15,\"bitrate\":" + number(150 << layer) + "}";
    }
    return text + "],\"extra\":\"he said \\\"hi\\\" \\u4e2d\\u6587\",\"audio\":true,"
                  "\"video\":true,\"ts\":1766742000456}}]";
}

const std::string& sampleText(Sample sample) {
    static const std::string texts[] = {roomAnswer(), joinAck(1000), joinAck(6000), notification()};
    return texts[static_cast<int>(sample)];
}

// The value the system works with: read strictly, as the channel reads these texts.
JsonValue sampleValue(Sample sample) {
    JsonValue value;
    if (!parseJsonWithRapidJson(sampleText(sample), value))
        std::abort();
    return value;
}

void countBytes(benchmark::State& state, size_t bytesPerIteration) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytesPerIteration));
    state.counters["text_bytes"] = static_cast<double>(bytesPerIteration);
}

// Runs measured and then baseline in every iteration (only measured counts for the benchmark's
// own time) and reports measured's speed as a ratio of baseline's.
template <class Measured, class Baseline>
void runAgainstRapidJson(benchmark::State& state, Measured measured, Baseline baseline) {
    using Clock = std::chrono::steady_clock;
    Clock::duration measuredTime{};
    Clock::duration baselineTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!measured()) {
            state.SkipWithError("the sample does not parse");
            return;
        }
        const auto between = Clock::now();
        state.PauseTiming();
        baseline();
        measuredTime += between - start;
        baselineTime += Clock::now() - between;
        state.ResumeTiming();
    }
    state.counters["x_rapidjson"] =
        std::chrono::duration<double>(baselineTime) / std::chrono::duration<double>(measuredTime);
}

bool rapidJsonDomParse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    return !document.HasParseError();
}

size_t rapidJsonWrite(const rapidjson::Document& document) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
    return buffer.GetSize();
}

// One of the system's readers into a JsonValue, conversion and release included.
void readIntoJsonValue(benchmark::State& state, bool (*read)(const std::string&, JsonValue&),
                       Sample sample) {
    const std::string& text = sampleText(sample);
    runAgainstRapidJson(
        state,
        [&] {
            JsonValue value;
            const bool read_ = read(text, value);
            benchmark::DoNotOptimize(value);
            return read_;
        },
        [&] { return rapidJsonDomParse(text); });
    countBytes(state, text.size());
}

void BM_ParseJson(benchmark::State& state, Sample sample) {
    readIntoJsonValue(state, parseJson, sample);
}

void BM_ParseJsonWithRapidJson(benchmark::State& state, Sample sample) {
    readIntoJsonValue(state, parseJsonWithRapidJson, sample);
}

void BM_RapidJsonDomParse(benchmark::State& state, Sample sample) {
    const std::string& text = sampleText(sample);
    for (auto _ : state) {
        if (!rapidJsonDomParse(text)) {
            state.SkipWithError("the sample does not parse");
            break;
        }
    }
    countBytes(state, text.size());
}

void BM_ToJson(benchmark::State& state, Sample sample) {
    const JsonValue value = sampleValue(sample);
    const std::string& text = sampleText(sample);
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    std::string out;
    runAgainstRapidJson(
        state,
        [&] {
            value.toJson(out);
            benchmark::DoNotOptimize(out.data());
            return true;
        },
        [&] { return rapidJsonWrite(document); });
    countBytes(state, out.size());
}

void BM_RapidJsonWriter(benchmark::State& state, Sample sample) {
    const std::string& text = sampleText(sample);
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError())
        std::abort();
    size_t written = 0;
    for (auto _ : state)
        written = rapidJsonWrite(document);
    countBytes(state, written);
}

} // namespace

#define JSON_THROUGHPUT(function)                                                             \
    BENCHMARK_CAPTURE(function, room_answer_5kb, Sample::RoomAnswer);                         \
    BENCHMARK_CAPTURE(function, join_ack_1000_users, Sample::JoinAckThousandUsers);           \
    BENCHMARK_CAPTURE(function, join_ack_6000_users_600kb, Sample::JoinAckSixThousandUsers);  \
    BENCHMARK_CAPTURE(function, notification_1kb, Sample::Notification)

JSON_THROUGHPUT(BM_ParseJson);
JSON_THROUGHPUT(BM_ParseJsonWithRapidJson);
JSON_THROUGHPUT(BM_RapidJsonDomParse);
JSON_THROUGHPUT(BM_ToJson);
JSON_THROUGHPUT(BM_RapidJsonWriter);
