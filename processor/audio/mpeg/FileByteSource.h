// A file opened for shared reading, served as random-access bytes.
#pragma once

#include <memory>
#include <string>

#include "audio/mpeg/ByteSource.h"
#include "platform/Platform.h"

namespace kalderin::mpeg {

class FileByteSource : public ByteSource {
public:
    // Null when the file cannot be opened.
    static std::unique_ptr<FileByteSource> open(const std::string& path);

    int64_t size() const override { return file_->size(); }
    int32_t readAt(int64_t offset, uint8_t* buffer, int32_t bytes) override;

private:
    explicit FileByteSource(std::unique_ptr<platform::ReadOnlyFile> file) : file_(std::move(file)) {}
    std::unique_ptr<platform::ReadOnlyFile> file_;
};

}  // namespace kalderin::mpeg
