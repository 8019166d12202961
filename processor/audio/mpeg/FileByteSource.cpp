// File access for the MPEG reader through stdio with 64-bit offsets.
#include "audio/mpeg/FileByteSource.h"

#include "platform/Platform.h"

namespace kalderin::mpeg {

std::unique_ptr<FileByteSource> FileByteSource::open(const std::string& path) {
    int64_t size = 0;
    std::FILE* file = platform::openPlainFileForReading(path, size);
    if (!file) return nullptr;
    // Reads come in whole blocks from our own buffer; stdio's would only copy twice.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return std::unique_ptr<FileByteSource>(new FileByteSource(file, size));
}

FileByteSource::~FileByteSource() { std::fclose(file_); }

int32_t FileByteSource::readAt(int64_t offset, uint8_t* buffer, int32_t bytes) {
    if (offset < 0 || bytes <= 0) return 0;
    if (!platform::seekFile(file_, offset)) return 0;
    const size_t n = std::fread(buffer, 1, static_cast<size_t>(bytes), file_);
    if (n < static_cast<size_t>(bytes)) std::clearerr(file_);
    return static_cast<int32_t>(n);
}

}  // namespace kalderin::mpeg
