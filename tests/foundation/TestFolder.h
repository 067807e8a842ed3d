/*
 * Gives a test a folder of its own, named with a tag and a new GUID so that parallel runs do not
 * meet, and a helper that reads a whole file back as bytes.
 */
#pragma once

#include "platform/os/SystemInfo.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A fresh folder under the system temp folder, removed with everything in it at the end.
class TestFolder {
public:
    explicit TestFolder(const std::string& tag)
        : path_(orvo::os::tempDirectory() + "orvo_" + tag + "_" + orvo::os::createGuid()) {
        std::filesystem::create_directories(path_);
    }
    ~TestFolder() {
        // The overload with an error code does not throw on a failed removal, which would end the
        // program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
