// Reads stop at the region end; a file that shrank underneath simply reads short.
#include "audio/PcmRegionReader.h"

#include <algorithm>

namespace kalderin {

bool PcmRegionReader::seek(int64_t position) {
    if (position < 0) return false;
    if (position > size_) {
        position_ = size_;
        return false;
    }
    position_ = position;
    return true;
}

int32_t PcmRegionReader::read(uint8_t* buffer, int32_t bytes) {
    int64_t n = std::min<int64_t>(bytes, size_ - position_);
    if (n <= 0) return 0;
    int64_t got = file_->readAt(offset_ + position_, buffer, n);
    if (got <= 0) return 0;
    position_ += got;
    return static_cast<int32_t>(got);
}

}  // namespace kalderin
