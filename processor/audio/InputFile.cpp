// Shared-read file access with 64-bit offsets; seeks only when the position changes.
#include "audio/InputFile.h"

#include <cstring>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kalderin {

namespace {
bool seekTo(std::FILE* f, int64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, offset, SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}
}  // namespace

bool InputFile::open(const std::string& path) {
    close();
#ifdef _WIN32
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    struct _stat64 st;
    bool ok = _fstat64(_fileno(file_), &st) == 0;
#else
    // Non-blocking, so a named pipe under an audio name cannot stall the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Plain files ignore O_NONBLOCK; clear it anyway so reads behave as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file_ = fdopen(fd, "rb");
    if (!file_) {
        ::close(fd);
        return false;
    }
    bool ok = true;
#endif
    // Directories and other non-files open on some systems but are not audio.
    if (!ok || (st.st_mode & S_IFMT) != S_IFREG) {
        close();
        return false;
    }
    size_ = static_cast<int64_t>(st.st_size);
    position_ = 0;
    return true;
}

void InputFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
    position_ = -1;
}

int64_t InputFile::readAt(int64_t offset, void* into, int64_t n) {
    if (!file_ || offset < 0 || n <= 0) return 0;
    if (offset != position_) {
        if (!seekTo(file_, offset)) {
            position_ = -1;
            return 0;
        }
        position_ = offset;
    }
    size_t got = std::fread(into, 1, static_cast<size_t>(n), file_);
    if (got < static_cast<size_t>(n)) {
        // A short read (end, shrunk file, I/O error): forget the stream state.
        std::clearerr(file_);
        position_ = -1;
    } else {
        position_ += static_cast<int64_t>(got);
    }
    return static_cast<int64_t>(got);
}

int64_t MemoryByteSource::readAt(int64_t offset, void* into, int64_t n) {
    if (offset < 0 || n <= 0 || offset >= static_cast<int64_t>(size_)) return 0;
    int64_t take = std::min<int64_t>(n, static_cast<int64_t>(size_) - offset);
    std::memcpy(into, data_ + offset, static_cast<size_t>(take));
    return take;
}

}  // namespace kalderin
