#pragma once

#include "tests/engine/EngineFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace orvo::test {

// The calls a journal received from index `from` on, as "method(arguments)"; the multi-stream
// query that nearly every control makes is left out.
inline std::vector<std::string> callsFrom(const CallJournal& journal, size_t from) {
    std::vector<std::string> calls;
    const std::vector<JournalEntry> entries = journal.entries();
    for (size_t i = from; i < entries.size(); ++i)
        if (entries[i].method != "isMultiStreamEnabled")
            calls.push_back(entries[i].method + "(" + entries[i].arguments + ")");
    return calls;
}

struct MediaControlRow;

// The states the media controls' rules tell apart.
enum class ControlState { kNotInitialized, kMultiStream, kNormal };
inline constexpr ControlState kOff = ControlState::kNotInitialized;
inline constexpr ControlState kMulti = ControlState::kMultiStream;
inline constexpr ControlState kOn = ControlState::kNormal;

// An engine over the stand-in media engine and keystoning manager, in one of the states the
// media controls' rules tell apart, and what one call did to both libraries and the handler.
class MediaControlsFixture : public EngineFixture {
protected:
    using State = ControlState;

    struct Outcome {
        int result = 0;
        std::vector<int> errors;
        std::vector<std::string> mediaCalls;
        std::vector<std::string> keystoningCalls;
    };

    void enter(State state) {
        if (state == State::kNotInitialized) {
            engine_->registerEventHandler(&handler_);  // hears the refusals
            return;
        }
        InitContext init = context();
        ASSERT_EQ(engine_->initialize(&init), 0);
        media().setDefaultSourceId("camera0");
        if (state == State::kMultiStream)
            engine_->enableMultiStream(true);
        flushEngineThread();
    }

    // Every body posted before this call has run.
    void flushEngineThread() {
        engine_->Invoke([] { return 0; });
    }

    // Runs call, lets its posted bodies run, and collects what it did.
    Outcome run(const std::function<int()>& call) {
        flushEngineThread();
        const size_t errorsBefore = handler_.errors().size();
        const size_t mediaBefore = media().journal().entries().size();
        const size_t keystoningBefore = KeystoningScript::instance().journal().entries().size();
        Outcome outcome;
        outcome.result = call();
        flushEngineThread();
        flushEngineThread();  // a body may post once more
        const std::vector<RecordingEventHandler::Error> errors = handler_.errors();
        for (size_t i = errorsBefore; i < errors.size(); ++i)
            outcome.errors.push_back(errors[i].code);
        outcome.mediaCalls = callsFrom(media().journal(), mediaBefore);
        outcome.keystoningCalls = callsFrom(KeystoningScript::instance().journal(), keystoningBefore);
        return outcome;
    }

    // Runs the rows of each state on an engine of their own, in the order given.
    void runRows(const std::vector<MediaControlRow>& rows);
};

// A row of a rule table: a call in a state, its result, the error codes reported and the calls
// it made into the media engine and the keystoning manager.
struct MediaControlRow {
    const char* name;
    ControlState state;
    std::function<int(OrvoEngineImpl&)> call;
    int result;
    std::vector<int> errors;
    std::vector<std::string> mediaCalls;
    std::vector<std::string> keystoningCalls;
};

inline void MediaControlsFixture::runRows(const std::vector<MediaControlRow>& rows) {
    for (State state : {State::kNotInitialized, State::kMultiStream, State::kNormal}) {
        engine_->release(true);
        ASSERT_TRUE(waitForEngineDeletions());
        media().reset();
        KeystoningScript::instance().reset();
        engine_ = static_cast<OrvoEngineImpl*>(createRtcEngine());
        ASSERT_NO_FATAL_FAILURE(enter(state));
        for (const MediaControlRow& row : rows) {
            if (row.state != state)
                continue;
            SCOPED_TRACE(row.name);
            const Outcome outcome = run([&] { return row.call(*engine_); });
            EXPECT_EQ(outcome.result, row.result);
            EXPECT_EQ(outcome.errors, row.errors);
            EXPECT_EQ(outcome.mediaCalls, row.mediaCalls);
            EXPECT_EQ(outcome.keystoningCalls, row.keystoningCalls);
        }
    }
}

} // namespace orvo::test
