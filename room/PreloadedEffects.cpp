/*
 * Keeps sound files in memory under two maps guarded by one lock: preloaded_ says what an id can
 * be started from, playing_ what a running effect still uses. A start takes bytesFor, hands the
 * bytes to the media engine and then confirms with startedPlaying; stoppedPlaying ends that hold.
 * Because both maps share ownership, unload and playback can end in either order.
 */
#include "room/PreloadedEffects.h"

#include "logger/LogStatement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvo {

// Reads into a local buffer and swaps at the end, so bytes is unchanged whenever false is
// returned.
bool PreloadedEffects::readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ORVO_LOG_LINE(kSdkLogDebug) << "file open error, no:" << errno;
        return false;
    }
    struct stat info {};
    // Only a regular file has a size that can be trusted as its length. An empty file skips the
    // loop and succeeds with no bytes.
    bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0;
    std::vector<uint8_t> read(whole ? static_cast<size_t>(info.st_size) : 0);
    size_t done = 0;
    while (whole && done < read.size()) {
        // One read may deliver less than asked: of 100 bytes, 60 and then 40 complete the file,
        // but 60 and then 0 refuse it. An interrupted call is repeated.
        const ssize_t got = ::read(fd, read.data() + done, read.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            whole = false;  // failed, or ended short of the stated size
        else
            done += static_cast<size_t>(got);
    }
    ::close(fd);
    if (!whole)
        return false;
    bytes.swap(read);
    return true;
}

// The id is looked up twice because the lock is released during the read; emplace does not replace
// an entry stored meanwhile.
PreloadedEffects::PreloadResult PreloadedEffects::preload(int soundId, const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        auto found = preloaded_.find(soundId);
        if (found != preloaded_.end())
            return found->second.path == path ? PreloadResult::kAlreadyLoaded
                                              : PreloadResult::kOtherPath;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!readWholeFile(path, *bytes))
        return PreloadResult::kUnreadable;
    std::lock_guard<std::mutex> lock(lock_);
    // A preload of the same id that won the race while the file was read stays.
    auto inserted = preloaded_.emplace(soundId, Entry{path, std::move(bytes)});
    if (inserted.second)
        return PreloadResult::kLoaded;
    return inserted.first->second.path == path ? PreloadResult::kAlreadyLoaded
                                               : PreloadResult::kOtherPath;
}

bool PreloadedEffects::unload(int soundId) {
    Bytes released;  // freed after the lock, when it was the last holder
    std::lock_guard<std::mutex> lock(lock_);
    auto found = preloaded_.find(soundId);
    if (found == preloaded_.end())
        return false;
    released = std::move(found->second.bytes);
    preloaded_.erase(found);
    return true;
}

std::string PreloadedEffects::pathOf(int soundId) const {
    std::lock_guard<std::mutex> lock(lock_);
    auto found = preloaded_.find(soundId);
    return found == preloaded_.end() ? std::string() : found->second.path;
}

PreloadedEffects::Bytes PreloadedEffects::bytesFor(int soundId, const std::string& path) const {
    std::lock_guard<std::mutex> lock(lock_);
    auto found = preloaded_.find(soundId);
    if (found == preloaded_.end() || found->second.path != path)
        return nullptr;
    // The returned copy shares ownership, so the bytes outlive an unload that follows.
    return found->second.bytes;
}

// Null bytes remove the entry instead of storing null, so a key in playing_ always means held
// bytes, as isHeldByPlayback assumes.
void PreloadedEffects::startedPlaying(int soundId, Bytes bytes) {
    if (!bytes) {
        stoppedPlaying(soundId);
        return;
    }
    std::lock_guard<std::mutex> lock(lock_);
    // The earlier hold is swapped out and freed after the lock, when it was the last holder.
    playing_[soundId].swap(bytes);
}

void PreloadedEffects::stoppedPlaying(int soundId) {
    Bytes released;
    std::lock_guard<std::mutex> lock(lock_);
    auto found = playing_.find(soundId);
    if (found == playing_.end())
        return;
    released = std::move(found->second);
    playing_.erase(found);
}

bool PreloadedEffects::isHeldByPlayback(int soundId) const {
    std::lock_guard<std::mutex> lock(lock_);
    return playing_.count(soundId) != 0;
}

} // namespace orvo
