/*
 * Reads at negative offsets, at or past the end, or of no bytes return 0; a read crossing the end
 * is cut short.
 */
#include "audio/MemoryByteSource.h"

#include <algorithm>
#include <cstring>

namespace kalderin {

int64_t MemoryByteSource::readAt(int64_t offset, void* into, int64_t n) {
    if (offset < 0 || n <= 0 || offset >= static_cast<int64_t>(size_)) return 0;
    int64_t take = std::min<int64_t>(n, static_cast<int64_t>(size_) - offset);
    std::memcpy(into, data_ + offset, static_cast<size_t>(take));
    return take;
}

}  // namespace kalderin
