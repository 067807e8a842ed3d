#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvo {

// The sound files read into memory for the audio effects, by sound id, and the bytes of the
// effects the media engine plays. The bytes are shared: an effect started from preloaded bytes
// holds them until the media engine no longer plays it, so unloading a playing effect frees
// nothing the media engine still reads; the bytes go with their last holder.
// Thread: any; the lock is held for a lookup or a store only, never while a file is read.
class PreloadedEffects {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    enum class PreloadResult {
        kLoaded,         // read now
        kAlreadyLoaded,  // the id holds this very path; not read again
        kOtherPath,      // the id holds another path; nothing changed
        kUnreadable,     // the file could not be read whole; nothing changed
    };

    // Reads the whole file for the id. A read that ends before the size the file states, or
    // fails, is refused: only bytes actually read are ever kept.
    PreloadResult preload(int soundId, const std::string& path);
    // False when the id is not preloaded. A playing effect keeps its bytes.
    bool unload(int soundId);
    // The path the id was preloaded from; empty when it is not preloaded.
    std::string pathOf(int soundId) const;

    // The bytes the id was preloaded with from this very path; null otherwise. Nothing is
    // held for playback yet: a start the media engine refuses changes no hold.
    Bytes bytesFor(int soundId, const std::string& path) const;
    // The media engine accepted a start of the id with these bytes (null: none), which
    // replaced its earlier playback of the id: the playing effect now holds these, and what
    // the earlier one held is let go.
    void startedPlaying(int soundId, Bytes bytes);
    // The media engine no longer plays the id's effect (stopped or finished): its hold ends.
    void stoppedPlaying(int soundId);
    // Whether the id's playing effect holds bytes.
    bool isHeldByPlayback(int soundId) const;

    // The whole file; false when it cannot be opened (logged with the system's error number)
    // or read, or the read falls short of the file's stated size.
    static bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

private:
    struct Entry {
        std::string path;
        Bytes bytes;
    };

    mutable std::mutex lock_;
    std::map<int, Entry> preloaded_;
    std::map<int, Bytes> playing_;
};

} // namespace orvo
