/*
 * Writes down the calls a channel makes on its owner, so that a test can compare them afterwards.
 * Calls of one kind keep their order, but nothing records the order between kinds. One mutex
 * guards the lists and the getters return copies, so a test can read on its own thread while a
 * channel reports on another.
 */
#pragma once

#include "room/IChannelOwner.h"

#include <mutex>
#include <string>
#include <vector>

namespace orvo {

// An engine stand-in for channel tests: writes down what its channels ask of it.
class FakeChannelOwner : public IChannelOwner {
public:
    // Only the id is kept, so two channels with the same id look alike here.
    void removeChannel(const std::string& channelId, const IOrvoChannel*) override {
        std::lock_guard<std::mutex> lock(mutex_);
        removed_.push_back(channelId);
    }
    void setEvictedChannelAside(const std::string& channelId, const IOrvoChannel*) override {
        std::lock_guard<std::mutex> lock(mutex_);
        setAside_.push_back(channelId);
    }
    void leaveDefaultChannel() override {}
    void applyDeviceRelatedConfig(const std::string& channelId, const std::string& type,
                                  const std::string& value) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Channel "room1", type "t" and value "v" become "room1:t=v".
        relatedConfigs_.push_back(channelId + ":" + type + "=" + value);
    }
    void applyDevConfigs(std::vector<std::string> configs) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // One entry per call, even for an empty batch.
        devConfigs_.push_back(std::move(configs));
    }

    std::vector<std::string> removed() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return removed_;
    }
    std::vector<std::string> setAside() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return setAside_;
    }
    std::vector<std::string> relatedConfigs() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return relatedConfigs_;
    }
    std::vector<std::vector<std::string>> devConfigs() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return devConfigs_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> removed_;
    std::vector<std::string> setAside_;
    std::vector<std::string> relatedConfigs_;
    std::vector<std::vector<std::string>> devConfigs_;
};

} // namespace orvo
