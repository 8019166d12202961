// File access for the MPEG reader through stdio with 64-bit offsets.
#include "audio/mpeg/FileByteSource.h"

#include <sys/stat.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kalderin::mpeg {

namespace {

bool seekTo(std::FILE* file, int64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

int64_t sizeOf(std::FILE* file) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
    return _ftelli64(file);
#else
    struct stat st {};
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
#endif
}

}  // namespace

namespace {

// Opens for reading without ever blocking: a FIFO or device named like an
// audio file must not hang the open.
std::FILE* openForReading(const std::string& path) {
#ifdef _WIN32
    return std::fopen(path.c_str(), "rb");
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
#endif
}

}  // namespace

std::unique_ptr<FileByteSource> FileByteSource::open(const std::string& path) {
    std::FILE* file = openForReading(path);
    if (!file) return nullptr;
    const int64_t size = sizeOf(file);
    if (size < 0) {
        std::fclose(file);
        return nullptr;
    }
    // Reads come in whole blocks from our own buffer; stdio's would only copy twice.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return std::unique_ptr<FileByteSource>(new FileByteSource(file, size));
}

FileByteSource::~FileByteSource() { std::fclose(file_); }

int32_t FileByteSource::readAt(int64_t offset, uint8_t* buffer, int32_t bytes) {
    if (offset < 0 || bytes <= 0) return 0;
    if (!seekTo(file_, offset)) return 0;
    const size_t n = std::fread(buffer, 1, static_cast<size_t>(bytes), file_);
    if (n < static_cast<size_t>(bytes)) std::clearerr(file_);
    return static_cast<int32_t>(n);
}

}  // namespace kalderin::mpeg
