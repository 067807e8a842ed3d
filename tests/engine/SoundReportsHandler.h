/*
 * Records callbacks that may arrive on other threads so that a test can wait for them and read
 * them. Each callback copies its data into a list under one mutex and wakes the waiters; the
 * getters return copies of the lists. The lists only grow, so the wait methods count from the
 * handler's creation.
 */
#pragma once

#include "tests/engine/RecordingEventHandler.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {

// An application handler that keeps, beside the errors, the speech-to-text answers and the
// engine's local speaker reports, and can run a reaction inside a speaker report.
class SoundReportsHandler : public RecordingEventHandler {
public:
    struct Translation {
        std::string wavPath;
        std::string text;
    };
    // Holds the first speaker of a report beside the report's totals. With no speakers, uid stays
    // empty and the volume and flag stay 0.
    struct SpeakerReport {
        std::string uid;
        int volume = 0;
        int indicationFlag = 0;
        unsigned count = 0;
        int totalVolume = 0;
        std::thread::id thread;
    };

    void onTranslateWavFileToTextResult(const char* wavPath, const char* text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // A null path or text is stored as an empty string, since std::string can't be built from
        // null.
        translations_.push_back(Translation{wavPath ? wavPath : "", text ? text : ""});
        changed_.notify_all();
    }

    void onSpeakerVolumes(const SpeakerVolumeInfo* speakers, unsigned count,
                          int totalVolume) override {
        // The reaction is copied under the lock but run outside it: the mutex isn't recursive, so
        // a reaction that calls speakerReports() or reactToSpeakers() would otherwise deadlock.
        std::function<void()> reaction;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            reaction = speakerReaction_;
        }
        if (reaction)
            reaction();
        // The report is stored after the reaction returns, so once waitForSpeakerReports sees it,
        // its reaction has finished.
        std::lock_guard<std::mutex> lock(mutex_);
        SpeakerReport report;
        if (count > 0) {
            report.uid = speakers[0].uid;
            report.volume = speakers[0].volume;
            report.indicationFlag = speakers[0].indicationFlag;
        }
        report.count = count;
        report.totalVolume = totalVolume;
        report.thread = std::this_thread::get_id();
        speakerReports_.push_back(report);
        changed_.notify_all();
    }

    // Runs inside every later onSpeakerVolumes, on the thread of the callback.
    void reactToSpeakers(std::function<void()> reaction) {
        std::lock_guard<std::mutex> lock(mutex_);
        speakerReaction_ = std::move(reaction);
    }

    std::vector<Translation> translations() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return translations_;
    }
    std::vector<SpeakerReport> speakerReports() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return speakerReports_;
    }

    bool waitForTranslations(size_t count,
                             std::chrono::milliseconds deadline = std::chrono::seconds(10)) const {
        std::unique_lock<std::mutex> lock(mutex_);
        // True as soon as at least count answers are there, even if they came before the call;
        // false when the deadline passes first.
        return changed_.wait_for(lock, deadline, [&] { return translations_.size() >= count; });
    }
    bool waitForSpeakerReports(size_t count,
                               std::chrono::milliseconds deadline = std::chrono::seconds(5)) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] { return speakerReports_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    // Both lists share this condition, so a waiter may wake for the other list; its predicate then
    // sends it back to waiting.
    mutable std::condition_variable changed_;
    std::vector<Translation> translations_;
    std::vector<SpeakerReport> speakerReports_;
    std::function<void()> speakerReaction_;
};

} // namespace orvo::test
