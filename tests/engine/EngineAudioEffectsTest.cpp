/*
 * Runs tables of engine calls through the engine's states and checks who answers them. Once
 * initialised, a voice call is logged, passed to the media engine and returns that engine's own
 * result, while an effect call needs a default channel and gives -1 without one. Before initialize
 * both kinds give 7 and report an error. The tests loop over the shared tables, so a new row is at
 * once checked by each test that uses its table.
 */
#include "tests/engine/EngineFixture.h"
#include "tests/support/LogLineRecorder.h"

#include <functional>
#include <string>

namespace orvo::test {
namespace {

using Operation = std::function<int(IOrvoEngine&)>;

// `name` is more than a label: the test sets the scripted result under it, so it must be spelled
// as the media engine's method.
struct VoiceRow {
    const char* name;
    Operation operation;
    const char* journaled;  // method(arguments) as the media engine records it
    const char* line;       // the engine's "[invoke] " line
};

// Built once and shared by reference. The expected texts are compared exactly, so they keep the
// uneven spacing of the log ("gain-7", "value0.25"), flags as 1 or 0, and 80.0 printed as 80. The
// journal entry of setRemoteVoicePosition starts with an empty argument, hence the leading comma.
const std::vector<VoiceRow>& voiceRows() {
    static const std::vector<VoiceRow> rows = {
        {"setAudioQuality", [](IOrvoEngine& e) { return e.setAudioQuality(3); },
         "setAudioQuality(3)", "[invoke] OrvoEngineImpl::setAudioQuality quality= 3"},
        {"setLocalVoicePitch", [](IOrvoEngine& e) { return e.setLocalVoicePitch(1.5); },
         "setLocalVoicePitch(1.5)", "[invoke] OrvoEngineImpl::setLocalVoicePitch pitch= 1.5"},
        {"setLocalVoiceEqualization",
         [](IOrvoEngine& e) { return e.setLocalVoiceEqualization(4, -7); },
         "setLocalVoiceEqualization(4,-7)",
         "[invoke] OrvoEngineImpl::setLocalVoiceEqualization bandFrequency= 4 gain-7"},
        {"setLocalVoiceReverb", [](IOrvoEngine& e) { return e.setLocalVoiceReverb(2, 0.25); },
         "setLocalVoiceReverb(2,0.25)",
         "[invoke] OrvoEngineImpl::setLocalVoiceReverb reverbType= 2 value0.25"},
        {"setAudioEffectPreset", [](IOrvoEngine& e) { return e.setAudioEffectPreset(9); },
         "setAudioEffectPreset(9)", "[invoke] OrvoEngineImpl::setAudioEffectPreset preset= 9"},
        {"enableDeepLearningDenoise",
         [](IOrvoEngine& e) { return e.enableDeepLearningDenoise(true); },
         "enableDeepLearningDenoise(1)",
         "[invoke] OrvoEngineImpl::enableDeepLearningDenoise enabled= 1"},
        {"enableSoundPositionIndication",
         [](IOrvoEngine& e) { return e.enableSoundPositionIndication(false); },
         "enableSoundPositionIndication(0)",
         "[invoke] OrvoEngineImpl::enableSoundPositionIndication enabled= 0"},
        {"setRemoteVoicePosition",
         [](IOrvoEngine& e) { return e.setRemoteVoicePosition("u2", -0.5, 80.0); },
         "setRemoteVoicePosition(,u2,-0.5,80)",
         "[invoke] OrvoEngineImpl::setRemoteVoicePosition uid= u2 pan-0.5 gain80"},
    };
    return rows;
}

// The twelve audio-effect operations, which the default channel carries out.
const std::vector<std::pair<const char*, Operation>>& effectOperations() {
    // The names here only label failures; unlike those of the voice rows, they are not matched
    // with the journal.
    static const std::vector<std::pair<const char*, Operation>> operations = {
        {"getEffectsVolume", [](IOrvoEngine& e) { return e.getEffectsVolume(); }},
        {"setEffectsVolume", [](IOrvoEngine& e) { return e.setEffectsVolume(50); }},
        {"setVolumeOfEffect", [](IOrvoEngine& e) { return e.setVolumeOfEffect(1, 50); }},
        {"playEffect",
         [](IOrvoEngine& e) {
             return e.playEffect(1, "/ding.wav", 0, 1.0, 0.0, 100, true, 0, 0, 0, 0);
         }},
        {"stopEffect", [](IOrvoEngine& e) { return e.stopEffect(1); }},
        {"stopAllEffects", [](IOrvoEngine& e) { return e.stopAllEffects(); }},
        {"preloadEffect", [](IOrvoEngine& e) { return e.preloadEffect(1, "/ding.wav"); }},
        {"unloadEffect", [](IOrvoEngine& e) { return e.unloadEffect(1); }},
        {"pauseEffect", [](IOrvoEngine& e) { return e.pauseEffect(1); }},
        {"pauseAllEffects", [](IOrvoEngine& e) { return e.pauseAllEffects(); }},
        {"resumeEffect", [](IOrvoEngine& e) { return e.resumeEffect(1); }},
        {"resumeAllEffects", [](IOrvoEngine& e) { return e.resumeAllEffects(); }},
    };
    return operations;
}

} // namespace

TEST_F(EngineFixture, VoiceEffectsLogTheirValuesAndPassThemToTheMediaEngine) {
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    for (const VoiceRow& row : voiceRows()) {
        // Empties what initialize or the previous row left behind, so that exactly one entry can
        // be expected.
        media().journal().clear();
        // A result other than 0 shows that the engine hands back the media engine's answer and not
        // a success code of its own.
        media().setResult(row.name, 5);
        LogLineRecorder logs;
        EXPECT_EQ(row.operation(*engine_), 5) << row.name;
        const std::vector<JournalEntry> calls = media().journal().entries();
        ASSERT_EQ(calls.size(), 1u) << row.name;
        // Rebuilds the call as one text, for example "setLocalVoiceEqualization" with "4,-7"
        // becomes "setLocalVoiceEqualization(4,-7)".
        EXPECT_EQ(calls[0].method + "(" + calls[0].arguments + ")", row.journaled);
        const std::vector<LogLineRecorder::Line> lines = logs.linesWith("[invoke] OrvoEngineImpl::");
        ASSERT_EQ(lines.size(), 1u) << row.name;
        EXPECT_EQ(lines[0].text, row.line);
        EXPECT_EQ(lines[0].level, 2);
    }
}

// The uid is checked before the call is logged or forwarded, so a null one leaves no trace in
// either record.
TEST_F(EngineFixture, ANullUidGivesTwoUnloggedAndTheMediaEngineIsNotAsked) {
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    media().journal().clear();
    LogLineRecorder logs;
    EXPECT_EQ(engine_->setRemoteVoicePosition(nullptr, 0.0, 100.0), 2);
    // Searches for the bare method name, without the "[invoke] " prefix, so a line of another form
    // that names the method would fail the test too.
    EXPECT_TRUE(logs.linesWith("setRemoteVoicePosition").empty());
    EXPECT_EQ(media().journal().count("setRemoteVoicePosition"), 0);
}

// The fixture's engine exists here but initialize is deliberately not called.
TEST_F(EngineFixture, EffectsBeforeInitializeGiveSevenAndAskNobody) {
    media().journal().clear();
    LogLineRecorder logs;
    // The eight voice rows and twelve effect operations make twenty refused calls, and the last
    // check expects as many error lines.
    for (const VoiceRow& row : voiceRows())
        EXPECT_EQ(row.operation(*engine_), 7) << row.name;
    for (const auto& [name, operation] : effectOperations())
        EXPECT_EQ(operation(*engine_), 7) << name;
    EXPECT_TRUE(media().journal().entries().empty());
    EXPECT_TRUE(logs.linesWith("[invoke] OrvoEngineImpl::set").empty());
    // Reported as error 7, each once.
    EXPECT_EQ(logs.linesWith("onError: err=7").size(),
              voiceRows().size() + effectOperations().size());
}

// Even getEffectsVolume answers -1 here, so a missing channel cannot be mistaken for a volume of
// 0. Unlike the calls before initialize, these refusals must not reach the handler as errors.
TEST_F(EngineFixture, AudioEffectsWithoutADefaultChannelGiveMinusOneAndPlayNothing) {
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    media().journal().clear();
    for (const auto& [name, operation] : effectOperations())
        EXPECT_EQ(operation(*engine_), -1) << name;
    EXPECT_TRUE(media().journal().entries().empty());
    // An empty task that the engine thread must run before this returns: an error posted there by
    // the calls above would have been delivered by then, so the check does not pass merely by
    // being early.
    engine_->Invoke([] {});
    EXPECT_TRUE(handler_.errors().empty());
}

} // namespace orvo::test
