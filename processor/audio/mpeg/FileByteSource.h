// A file opened for shared reading, served as random-access bytes.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "audio/mpeg/ByteSource.h"

namespace kalderin::mpeg {

class FileByteSource : public ByteSource {
public:
    // Null when the file cannot be opened.
    static std::unique_ptr<FileByteSource> open(const std::string& path);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    int64_t size() const override { return size_; }
    int32_t readAt(int64_t offset, uint8_t* buffer, int32_t bytes) override;

private:
    FileByteSource(std::FILE* file, int64_t size) : file_(file), size_(size) {}
    std::FILE* file_;
    int64_t size_;
};

}  // namespace kalderin::mpeg
