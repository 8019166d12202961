// Shared-read file access with 64-bit offsets; seeks only when the position changes.
#include "audio/InputFile.h"

#include "platform/Platform.h"

namespace kalderin {

bool InputFile::open(const std::string& path) {
    close();
    file_ = platform::ReadOnlyFile::open(path);
    if (!file_) return false;
    size_ = file_->size();
    position_ = 0;
    return true;
}

void InputFile::close() {
    file_.reset();
    size_ = 0;
    position_ = -1;
}

int64_t InputFile::readAt(int64_t offset, void* into, int64_t n) {
    if (!file_ || offset < 0 || n <= 0) return 0;
    if (offset != position_) {
        if (!file_->seek(offset)) {
            position_ = -1;
            return 0;
        }
        position_ = offset;
    }
    const int64_t got = file_->read(into, n);
    if (got < n) {
        // A short read (end, shrunk file, I/O error): forget the stream position.
        position_ = -1;
    } else {
        position_ += got;
    }
    return got;
}

}  // namespace kalderin
