#pragma once

#include "common/RefCountedBase.h"
#include "platform/thread/TimerObserver.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orvo {

class INameResolver;
class ITickSource;
class TimerFactory;

// Turns the host names of the API host and the signalling servers into dotted IPv4 texts. Every
// name asked for stays cached and is refreshed once a minute on the resolver's own timers, so
// only the first resolve of a name waits for a lookup. The signalling names come from server
// answers, so the cache holds at most kMaxCachedNames of them; a name beyond that is looked up
// on every resolve and never refreshed.
// Thread contract: every method may be called from any thread; lookups are never made under
// the resolver's lock.
class HostResolver : public ITimerObserver, public RefCountedBase {
public:
    static constexpr uint64_t kRefreshMs = 60000;
    static constexpr size_t kMaxCachedNames = 64;

    struct Options {
        INameResolver* names = nullptr;  // null: the system resolver; must outlive the resolver
        ITickSource* tick = nullptr;     // null: the system clock
        bool timersByHand = false;       // tests fire the refresh timers with runDueTimers
    };

    // One reference for the caller.
    static HostResolver* create(const Options& options);

    // Starts the refresh timers; false when already started or the timers cannot start.
    bool start();
    // Cancels every refresh and forgets the cache; resolve then answers only dotted addresses.
    void stop();
    // Writes the dotted address of `host` into `address`: a dotted address (other than 0.0.0.0
    // and 255.255.255.255) as it is, a name from the cache or from a lookup on the caller's
    // thread. False for an empty host, a failed lookup or a stopped resolver.
    bool resolve(const std::string& host, std::string* address);
    // True when resolve would answer `host` without a lookup: a usable dotted address, or a
    // name whose lookup succeeded before (cached names stay until stop).
    bool isKnown(const std::string& host);
    // Fires due refresh timers on the calling thread (Options::timersByHand).
    size_t runDueTimers();

    int AddRef() override { return RefCountedBase::AddRef(); }
    int Release() override { return RefCountedBase::Release(); }
    // A refresh, on the timer thread: a failed lookup keeps the address found earlier.
    void onTimer(uint64_t timerId) override;

private:
    struct Entry {
        uint64_t refreshTimerId = 0;
        std::string address;  // empty until a lookup succeeded
    };

    explicit HostResolver(const Options& options);
    ~HostResolver() override;
    bool lookup(const std::string& host, std::string* address);

    const Options options_;
    std::mutex mutex_;
    std::unique_ptr<TimerFactory> timers_;  // null while stopped
    std::map<std::string, Entry> cache_;
    std::map<uint64_t, std::string> timerNames_;
};

} // namespace orvo
