#pragma once

#include <string>

namespace orvo {

// A fresh, uniquely named folder under the system temp folder, removed with all its contents
// when the object goes; tests running in parallel never share one.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "orvo_test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }
    // path() + "/" + name.
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

} // namespace orvo
