/*
 * Resolves host names to dotted IPv4 texts and keeps the answers fresh with one periodic timer per
 * cached name. resolve answers from a literal address or the cache, and otherwise does the lookup
 * on the caller's thread; onTimer later repeats it and overwrites the cached address. mutex_
 * guards the timers, the cache and the map from timer id to name, but is released around each
 * lookup, so state is checked again afterwards. start must have succeeded before names can be
 * resolved.
 */
#include "transport/HostResolver.h"

#include "logger/SdkLog.h"
#include "platform/netkit/Ipv4Address.h"
#include "platform/netkit/NameResolver.h"
#include "platform/thread/TimerFactory.h"

#include <vector>

namespace orvo {

namespace {

constexpr uint32_t kAnyAddress = 0;
constexpr uint32_t kBroadcastAddress = 0xFFFFFFFF;

bool isUsable(uint32_t address) {
    return address != kAnyAddress && address != kBroadcastAddress;
}

} // namespace

HostResolver* HostResolver::create(const Options& options) {
    return new HostResolver(options);
}

HostResolver::HostResolver(const Options& options) : options_(options) {}

HostResolver::~HostResolver() {
    stop();
}

bool HostResolver::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (timers_)
        return false;
    auto timers = std::make_unique<TimerFactory>(options_.tick, options_.timersByHand);
    if (!timers->start())
        return false;
    // Published only once running, so a failed start leaves the resolver stopped and start may be
    // tried again.
    timers_ = std::move(timers);
    return true;
}

void HostResolver::stop() {
    std::unique_ptr<TimerFactory> timers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!timers_)
            return;
        for (const auto& named : timerNames_)
            timers_->cancelTimer(named.first);
        timerNames_.clear();
        cache_.clear();
        // Moving the factory out marks the resolver as stopped; it is then stopped outside the
        // lock, so an onTimer under way can still take mutex_ and finish.
        timers = std::move(timers_);
    }
    timers->stop();
}

size_t HostResolver::runDueTimers() {
    // The timers run outside the lock because onTimer takes mutex_, which is not recursive.
    TimerFactory* timers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timers = timers_.get();
    }
    // Only tests drive timers by hand, and they do not stop the resolver meanwhile.
    return timers ? timers->runDueTimers() : 0;
}

bool HostResolver::lookup(const std::string& host, std::string* address) {
    INameResolver* names = options_.names ? options_.names : SystemNameResolver::instance();
    uint32_t found = 0;
    if (!names->lookup(host, &found) || !isUsable(found))
        return false;
    *address = Ipv4Address::toText(found);
    return true;
}

bool HostResolver::resolve(const std::string& host, std::string* address) {
    if (!address)
        return false;
    address->clear();
    if (host.empty())
        return false;
    uint32_t literal = 0;
    if (Ipv4Address::parse(host, &literal) && isUsable(literal)) {
        *address = host;
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!timers_)
            return false;
        auto found = cache_.find(host);
        // The entry is made before the lookup, with an empty address. If the lookup below fails,
        // the refresh timer tries the name again, and a later resolve can find the answer cached.
        if (found == cache_.end() && cache_.size() < kMaxCachedNames) {
            Entry entry;
            entry.refreshTimerId = timers_->setupPeriodicTimer(this, kRefreshMs);
            if (entry.refreshTimerId != 0)
                timerNames_[entry.refreshTimerId] = host;
            found = cache_.emplace(host, entry).first;
        }
        if (found != cache_.end() && !found->second.address.empty()) {
            *address = found->second.address;
            return true;
        }
    }
    std::string fresh;
    if (!lookup(host, &fresh)) {
        ORVO_LOG(kLogWarning, "cannot resolve %s", host.c_str());
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // stop may have run during the lookup; the late answer is then dropped. A name that found the
    // cache full has no entry, yet its address is still returned.
    if (!timers_)
        return false;
    auto found = cache_.find(host);
    if (found != cache_.end())
        found->second.address = fresh;
    *address = fresh;
    return true;
}

bool HostResolver::isKnown(const std::string& host) {
    uint32_t literal = 0;
    if (Ipv4Address::parse(host, &literal))
        return isUsable(literal);
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = cache_.find(host);
    // An entry alone is not enough: it exists from the first resolve on, even while its lookup has
    // not succeeded.
    return timers_ && found != cache_.end() && !found->second.address.empty();
}

void HostResolver::onTimer(uint64_t timerId) {
    std::string host;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A timer that fires around stop finds its id gone and does nothing. The name is copied so
        // the lookup can run without the lock.
        auto named = timerNames_.find(timerId);
        if (named == timerNames_.end())
            return;
        host = named->second;
    }
    std::string fresh;
    if (!lookup(host, &fresh))
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = cache_.find(host);
    if (timers_ && found != cache_.end())
        found->second.address = fresh;
}

} // namespace orvo
