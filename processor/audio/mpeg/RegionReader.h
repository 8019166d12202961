// Buffered forward reading of a byte region of a source, able to return to an
// earlier position: the frame search reads ahead to confirm a candidate and
// then goes back.
#pragma once

#include <array>
#include <cstdint>

#include "audio/ByteSource.h"

namespace kalderin::mpeg {

class RegionReader {
public:
    static constexpr int32_t kBlockSize = 8192;

    // The region [start, start + length) of the source; start is clamped to the
    // source size and a negative length or one past the end means "to the end".
    RegionReader(ByteSource& source, int64_t start, int64_t length);

    int64_t length() const { return length_; }
    int64_t position() const { return position_; }
    bool atEnd() const { return position_ >= length_; }

    // Copies up to `bytes` bytes and advances; fewer at the region end or when
    // the source delivers less than it promised.
    int32_t read(uint8_t* buffer, int32_t bytes);
    // Reads a 32-bit big-endian word; false (position unchanged) when short.
    bool readWord(uint32_t& word);
    // Moves to a position in [0, length]; the blocks still held are reused.
    void moveTo(int64_t position);
    // Skips forward; false when that passes the region end (left at the end).
    bool skip(int64_t bytes);

private:
    struct Block {
        int64_t offset = -1;  // region offset of data[0], -1 when empty
        int32_t fill = 0;
        std::array<uint8_t, kBlockSize> data{};
    };
    // The block holding `position_`, loaded when needed; null when nothing is there.
    const Block* blockAtPosition();

    ByteSource& source_;
    int64_t start_ = 0;
    int64_t length_ = 0;
    int64_t position_ = 0;
    // The current block and the one before it, so a return to a recent position
    // does not touch the file again.
    std::array<Block, 2> blocks_;
    int32_t nextVictim_ = 0;
};

}  // namespace kalderin::mpeg
