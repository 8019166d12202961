// A file name the engine asks questions about: does it exist, can it be created.
#pragma once

#include <string>
#include <utility>

namespace kalderin {

class FileRef {
public:
    explicit FileRef(std::string path) : path_(std::move(path)) {}
    virtual ~FileRef();
    FileRef(const FileRef&) = delete;
    FileRef& operator=(const FileRef&) = delete;

    const std::string& path() const { return path_; }

    // True when a file or directory of this name exists.
    bool exists() const;
    // Deletes the file if it exists; true when it is gone (or never was).
    bool remove();
    // Proves the name can be created: creates the file and removes it again.
    bool createEmpty();

    bool deleteOnDestroy = false;

private:
    std::string path_;
};

}  // namespace kalderin
