/*
 * Streams a track's raw sector bytes through a cache of one block. seek and read load blocks of up
 * to 26 sectors through the process CD layer, and offset_ walks through the cached block. The
 * shared CdLayerUser keeps the layer started while the reader lives. Once ended_ is set, read
 * copies nothing until a seek clears it.
 */
#include "audio/cd/CdTrackRawReader.h"

#include <algorithm>
#include <cstring>

#include "audio/cd/ScsiCommands.h"

namespace kalderin::cd {

CdTrackRawReader::CdTrackRawReader(std::shared_ptr<CdLayerUser> user, int slot, uint32_t start, uint32_t sectors)
    : user_(std::move(user)), slot_(slot), start_(start), sectors_(sectors), block_(kBlockBufferBytes) {}

int64_t CdTrackRawReader::length() { return int64_t{sectors_} * kSectorBytes; }

bool CdTrackRawReader::loadBlock(uint32_t first) {
    // The last block is shorter: a 100-sector track reads 26, 26 and 26 sectors, then 22 sectors
    // from track sector 78.
    const uint32_t count = std::min(sectors_ - first, kSectorsPerBlock);
    for (int attempt = 0; attempt < kBlockTries; ++attempt) {
        if (CdLayer::process().readSectors(slot_, start_ + first, count, block_.data(), block_.size()) == 0) {
            blockFirst_ = first;
            blockSectors_ = count;
            offset_ = 0;
            return true;
        }
    }
    ended_ = true;
    return false;
}

bool CdTrackRawReader::seek(int64_t position) {
    if (position < 0 || position > length()) return false;
    ended_ = false;
    // Seeking exactly to the end succeeds and leaves nothing to read.
    if (position == length()) {
        ended_ = true;
        return true;
    }
    if (!loadBlock(static_cast<uint32_t>(position / kSectorBytes))) return false;
    offset_ = static_cast<uint32_t>(position % kSectorBytes);
    return true;
}

int32_t CdTrackRawReader::read(uint8_t* buffer, int32_t bytes) {
    int32_t copied = 0;
    while (copied < bytes && !ended_) {
        // This is true once the cached block is used up. It is also true before any block is
        // loaded, since blockSectors_ is then 0, so the first read without a seek loads from
        // sector 0.
        if (offset_ >= blockSectors_ * kSectorBytes) {
            const uint32_t next = blockFirst_ + blockSectors_;
            if (next >= sectors_) {
                ended_ = true;
                break;
            }
            if (!loadBlock(next)) break;
        }
        const uint32_t available = blockSectors_ * kSectorBytes - offset_;
        const uint32_t n = std::min<uint32_t>(available, static_cast<uint32_t>(bytes - copied));
        std::memcpy(buffer + copied, block_.data() + offset_, n);
        offset_ += n;
        copied += static_cast<int32_t>(n);
    }
    return copied;
}

}  // namespace kalderin::cd
