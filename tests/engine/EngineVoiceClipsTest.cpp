#include "room/engine/VoiceClips.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/SoundReportsHandler.h"
#include "tests/support/FileContents.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogLineRecorder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificates.h"

#include <memory>
#include <string>

namespace orvo::test {
namespace {

constexpr int32_t kFirstId = VoiceClips::kFirstSpeechRequestId;

// An engine whose speech-to-text service is a local HTTPS server trusted through a test
// authority, and two WAV files to upload.
class EngineVoiceClipsTest : public EngineFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EngineFixture::SetUp());
        ASSERT_TRUE(certificates.create(folder.path(), {"IP:127.0.0.1"}));
        server = std::make_unique<HttpTestServer>(certificates.certFile(), certificates.keyFile());
        ASSERT_TRUE(server->start());
        HttpTransferClient::Settings settings;
        settings.caFile = certificates.caFile();
        engine_->setTransferForTest(settings, server->url(HttpTestServer::kSpeechPath));
        InitContext init = context();
        init.handler = &reports;
        ASSERT_EQ(engine_->initialize(&init), 0);
        ASSERT_TRUE(writeFile(first, std::string(44, 'a')));
        ASSERT_TRUE(writeFile(second, std::string(1000, 'b')));
    }

    void TearDown() override {
        if (server)
            server->stop();  // releases a stalled upload before the engine goes
        EngineFixture::TearDown();
    }

    // What the transfer client would deliver for an upload of this id.
    void answer(int32_t requestId, const std::string& body, int transferCode = 0) {
        HttpTransferResult result;
        result.requestId = requestId;
        result.kind = "uploadfile";
        result.body = body;
        engine_->onHttpResult(transferCode, result);
    }

    ScratchFolder folder{"orvo_speech"};
    const std::string first = folder.file("first.wav");
    const std::string second = folder.file("second.wav");
    TestCertificates certificates;
    std::unique_ptr<HttpTestServer> server;
    SoundReportsHandler reports;
};

} // namespace

TEST_F(EngineVoiceClipsTest, TwoClipsAreUploadedOverHttpsAndAnsweredWithTheirOwnTexts) {
    EXPECT_EQ(engine_->translateWavFileToText(first.c_str()), 0);
    EXPECT_EQ(engine_->translateWavFileToText(second.c_str()), 0);
    ASSERT_TRUE(reports.waitForTranslations(2));

    const std::vector<SoundReportsHandler::Translation> got = reports.translations();
    EXPECT_EQ(got[0].wavPath, first);
    EXPECT_EQ(got[0].text, HttpTestServer::speechTextOf(first, 44));
    EXPECT_EQ(got[1].wavPath, second);
    EXPECT_EQ(got[1].text, HttpTestServer::speechTextOf(second, 1000));
    const std::vector<HttpTestServer::Request> uploads = server->requests();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].method, "POST");
    ASSERT_NE(uploads[1].part("wav_file"), nullptr);
    EXPECT_EQ(uploads[1].part("wav_file")->content, std::string(1000, 'b'));
}

// The first upload is held by the server, so both wait; their answers then come in reverse
// order, and an answer of a channel report's id in between. Each answer reaches the path of its
// own request, once: the server's late answers for the two are ignored, which a third upload,
// answered after them on the one upload thread, proves.
TEST_F(EngineVoiceClipsTest, AnswersInReverseOrderReachTheirOwnPathsOnce) {
    server->setStalled(HttpTestServer::kSpeechPath, true);
    engine_->translateWavFileToText(first.c_str());
    engine_->translateWavFileToText(second.c_str());
    ASSERT_TRUE(server->waitForRequests(HttpTestServer::kSpeechPath, 1, 5000));

    answer(kFirstId + 1, R"({"data":"second text"})");
    answer(100, R"({"data":"a channel report"})");  // the first id of a channel's reports
    answer(kFirstId, R"({"data":"first text"})");
    ASSERT_TRUE(reports.waitForTranslations(2));

    server->setStalled(HttpTestServer::kSpeechPath, false);
    const std::string third = folder.file("third.wav");
    ASSERT_TRUE(writeFile(third, "ccc"));
    engine_->translateWavFileToText(third.c_str());
    ASSERT_TRUE(reports.waitForTranslations(3));
    const std::vector<SoundReportsHandler::Translation> got = reports.translations();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].wavPath, second);
    EXPECT_EQ(got[0].text, "second text");
    EXPECT_EQ(got[1].wavPath, first);
    EXPECT_EQ(got[1].text, "first text");
    EXPECT_EQ(got[2].wavPath, third);
    EXPECT_EQ(got[2].text, HttpTestServer::speechTextOf(third, 3));
    EXPECT_EQ(server->requestCount(HttpTestServer::kSpeechPath), 3u);
}

TEST_F(EngineVoiceClipsTest, TheTextIsTheDataMemberOfTheAnswer) {
    struct Row {
        const char* body;
        const char* text;
    };
    const Row rows[] = {
        {R"({"data":"hello"})", "hello"},
        {R"({"data":42})", "42"},
        {R"({"data":true})", "true"},
        {R"({"other":"x"})", ""},
        {R"({"data":{"nested":1}})", ""},
        {"not json", ""},
        {"", ""},
    };
    server->setStalled(HttpTestServer::kSpeechPath, true);
    for (size_t i = 0; i < std::size(rows); ++i)
        engine_->translateWavFileToText(first.c_str());
    ASSERT_TRUE(server->waitForRequests(HttpTestServer::kSpeechPath, 1, 5000));
    for (size_t i = 0; i < std::size(rows); ++i)
        answer(kFirstId + static_cast<int32_t>(i), rows[i].body);
    ASSERT_TRUE(reports.waitForTranslations(std::size(rows)));
    const std::vector<SoundReportsHandler::Translation> got = reports.translations();
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(got[i].text, rows[i].text) << rows[i].body;
}

TEST_F(EngineVoiceClipsTest, AFailedUploadLogsItsTransferCodeAndGivesTheEmptyText) {
    LogLineRecorder logs;
    const std::string missing = folder.file("missing.wav");
    engine_->translateWavFileToText(missing.c_str());
    ASSERT_TRUE(reports.waitForTranslations(1));

    EXPECT_EQ(reports.translations()[0].wavPath, missing);
    EXPECT_EQ(reports.translations()[0].text, "");
    const std::vector<LogLineRecorder::Line> lines = logs.linesWith("upload failed");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 3);
    // No answer came; libcurl's account of the failure stands between status and path.
    const std::string head =
        "[callback] OrvoEngineImpl::translateWavFileToText upload failed, code: 26 status: 0 "
        "error: ";
    const std::string tail = " path: " + missing;
    const std::string& text = lines[0].text;
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    ASSERT_GT(text.size(), head.size() + tail.size()) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(server->requestCount(HttpTestServer::kSpeechPath), 0u);
}

// A service that closes mid-answer, then one that answers 500: each path gets the empty text
// and the log names the transfer code, the status and libcurl's account, whatever is known.
TEST_F(EngineVoiceClipsTest, AFailedAnswerLogsWhatIsKnownAndGivesTheEmptyText) {
    struct Row {
        bool cutShort;     // else the 500 answer
        const char* line;  // the log line after "upload failed, " and before " path: "
    };
    const Row rows[] = {
        {true, "code: 18 status: 200 error: transfer closed with 30 bytes remaining to read"},
        {false, "code: 0 status: 500"},
    };
    LogLineRecorder logs;
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].line);
        if (rows[i].cutShort)
            server->serveCutShort(HttpTestServer::kSpeechPath, R"({"data":)", 38);
        else
            server->setReply(HttpTestServer::kSpeechPath, {500, "boom"});
        engine_->translateWavFileToText(first.c_str());
        ASSERT_TRUE(reports.waitForTranslations(i + 1));
        EXPECT_EQ(reports.translations()[i].wavPath, first);
        EXPECT_EQ(reports.translations()[i].text, "");
        const std::vector<LogLineRecorder::Line> lines = logs.linesWith("upload failed");
        ASSERT_EQ(lines.size(), i + 1);
        EXPECT_EQ(lines[i].text, "[callback] OrvoEngineImpl::translateWavFileToText upload failed, " +
                                     std::string(rows[i].line) + " path: " + first);
    }
}

TEST_F(EngineVoiceClipsTest, RecordingChecksItsArgumentsAndAsksTheMediaEngine) {
    struct Row {
        const char* path;
        int seconds;
        int result;
        const char* journaled;  // empty: the media engine is not asked
        const char* error;      // empty: no error reported
    };
    const Row rows[] = {
        {"clip.wav", 0, 0, "startRecordingVoiceClip(clip.wav,0,1)", ""},
        {"clip.wav", 5, 0, "startRecordingVoiceClip(clip.wav,5,1)", ""},
        {"clip.wav", -1, -1, "", "startRecordingVoiceClip: invalid argument(s)."},
        {nullptr, 5, -1, "", "startRecordingVoiceClip: invalid argument(s)."},
    };
    for (const Row& row : rows) {
        media().journal().clear();
        const size_t errorsBefore = reports.errors().size();
        EXPECT_EQ(engine_->startRecordingVoiceClip(row.path, row.seconds, 1), row.result)
            << row.seconds;
        engine_->Invoke([] {});  // a reported error has reached the handler
        const std::vector<JournalEntry> calls = media().journal().entries();
        if (*row.journaled) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].method + "(" + calls[0].arguments + ")", row.journaled);
        } else {
            EXPECT_EQ(media().journal().count("startRecordingVoiceClip"), 0);
        }
        const std::vector<RecordingEventHandler::Error> errors = reports.errors();
        if (*row.error) {
            ASSERT_EQ(errors.size(), errorsBefore + 1);
            EXPECT_EQ(errors.back().code, 2);
            EXPECT_EQ(errors.back().message, row.error);
        } else {
            EXPECT_EQ(errors.size(), errorsBefore);
        }
    }

    media().setResult("startRecordingVoiceClip", 0);  // the media engine refuses
    EXPECT_EQ(engine_->startRecordingVoiceClip("clip.wav", 1, 1), -1);

    EXPECT_EQ(engine_->stopRecordingVoiceClip("clip.wav"), 0);
    EXPECT_EQ(media().journal().count("stopRecordingVoiceClip"), 1);
    EXPECT_EQ(engine_->stopRecordingVoiceClip(nullptr), -1);
    engine_->Invoke([] {});
    EXPECT_EQ(reports.errors().back().message, "stopRecordingVoiceClip: invalid argument(s).");
    EXPECT_EQ(media().journal().count("stopRecordingVoiceClip"), 1);
}

// An upload whose transfer cannot start is answered like a failed one: the path with the empty
// text, so the request does not wait for ever.
TEST_F(EngineFixture, AnUploadThatCannotStartGivesItsPathTheEmptyText) {
    HttpTransferClient::Settings settings;
    settings.makeHandle = [] { return static_cast<CURL*>(nullptr); };
    engine_->setTransferForTest(settings, "https://127.0.0.1:9/speech2text");
    SoundReportsHandler reports;
    InitContext init = context();
    init.handler = &reports;
    ASSERT_EQ(engine_->initialize(&init), 0);
    LogLineRecorder logs;
    EXPECT_EQ(engine_->translateWavFileToText("clip.wav"), 0);
    ASSERT_TRUE(reports.waitForTranslations(1));
    releaseEngine(true);

    ASSERT_EQ(reports.translations().size(), 1u);
    EXPECT_EQ(reports.translations()[0].wavPath, "clip.wav");
    EXPECT_EQ(reports.translations()[0].text, "");
    EXPECT_EQ(logs.linesWith("upload failed, code: 2 ").size(), 1u);
}

TEST_F(EngineFixture, VoiceClipsBeforeInitializeAreRefusedAndUploadNothing) {
    EXPECT_EQ(engine_->startRecordingVoiceClip("clip.wav", 1, 1), -1);
    EXPECT_EQ(engine_->translateWavFileToText("clip.wav"), 0);
    EXPECT_EQ(engine_->translateWavFileToText(nullptr), 0);
    EXPECT_EQ(engine_->stopRecordingVoiceClip("clip.wav"), 0);
    engine_->Invoke([] {});
    EXPECT_EQ(media().journal().count("startRecordingVoiceClip"), 0);
}

} // namespace orvo::test
