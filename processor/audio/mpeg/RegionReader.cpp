// Block-buffered region reading for the MPEG reader.
#include "audio/mpeg/RegionReader.h"

#include <algorithm>
#include <cstring>

#include "audio/ByteOrder.h"

namespace kalderin::mpeg {

RegionReader::RegionReader(ByteSource& source, int64_t start, int64_t length) : source_(source) {
    // A negative source size counts as empty. Example with size 1000: start 1200 gives start_ 1000
    // and length 0, while start 900 with length 300 gives length_ 100, since only 100 bytes
    // remain.
    const int64_t size = std::max<int64_t>(source.size(), 0);
    start_ = std::clamp<int64_t>(start, 0, size);
    const int64_t available = size - start_;
    length_ = (length < 0 || length > available) ? available : length;
}

const RegionReader::Block* RegionReader::blockAtPosition() {
    // Blocks are aligned to kBlockSize, so position 10000 maps to the block at 8192.
    const int64_t blockOffset = position_ - position_ % kBlockSize;
    for (const Block& b : blocks_)
        if (b.offset == blockOffset) return position_ - blockOffset < b.fill ? &b : nullptr;
    Block& b = blocks_[nextVictim_];
    // The two blocks are replaced alternately, so the block just before the newly loaded one stays
    // cached.
    nextVictim_ ^= 1;
    // The read is cut at the region end, so the last block holds only the region's bytes.
    const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(kBlockSize, length_ - blockOffset));
    b.offset = blockOffset;
    // A negative readAt result is stored as fill 0, so the position is not served.
    b.fill = static_cast<int32_t>(std::max<int64_t>(0, source_.readAt(start_ + blockOffset, b.data.data(), wanted)));
    return position_ - blockOffset < b.fill ? &b : nullptr;
}

int32_t RegionReader::read(uint8_t* buffer, int32_t bytes) {
    int32_t done = 0;
    while (done < bytes && position_ < length_) {
        const Block* b = blockAtPosition();
        if (!b) break;  // the source delivered less than its size promised
        // The block is only returned when position_ lies inside its fill, so n is at least 1 and
        // the loop always advances.
        const int32_t inBlock = static_cast<int32_t>(position_ - b->offset);
        const int32_t n = std::min(bytes - done, b->fill - inBlock);
        std::memcpy(buffer + done, b->data.data() + inBlock, static_cast<size_t>(n));
        done += n;
        position_ += n;
    }
    return done;
}

bool RegionReader::readWord(uint32_t& word) {
    uint8_t b[4];
    const int64_t saved = position_;
    if (read(b, 4) != 4) {
        // A short read may already have moved the position part way, so it is put back explicitly.
        position_ = saved;
        return false;
    }
    word = loadBe32(b);
    return true;
}

void RegionReader::moveTo(int64_t position) { position_ = std::clamp<int64_t>(position, 0, length_); }

bool RegionReader::skip(int64_t bytes) {
    // Overrunning the region, or a negative count, parks the position at the end, so atEnd() holds
    // afterwards.
    if (bytes < 0 || bytes > length_ - position_) {
        position_ = length_;
        return false;
    }
    position_ += bytes;
    return true;
}

}  // namespace kalderin::mpeg
