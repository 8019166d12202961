// File access for the MPEG reader through the platform's read-only file.
#include "audio/mpeg/FileByteSource.h"

namespace kalderin::mpeg {

std::unique_ptr<FileByteSource> FileByteSource::open(const std::string& path) {
    auto file = platform::ReadOnlyFile::open(path);
    if (!file) return nullptr;
    return std::unique_ptr<FileByteSource>(new FileByteSource(std::move(file)));
}

int32_t FileByteSource::readAt(int64_t offset, uint8_t* buffer, int32_t bytes) {
    if (offset < 0 || bytes <= 0) return 0;
    if (!file_->seek(offset)) return 0;
    return static_cast<int32_t>(file_->read(buffer, bytes));
}

}  // namespace kalderin::mpeg
