// The raw PCM bytes of one audio track, read from the drive in blocks of at most
// 26 sectors, each block tried up to three times; a block that fails ends the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/RawByteReader.h"
#include "audio/cd/CdLayer.h"

namespace kalderin::cd {

inline constexpr uint32_t kSectorsPerBlock = 26;
inline constexpr uint32_t kBlockBufferBytes = 61152;  // 26 x 2352
inline constexpr int kBlockTries = 3;

class CdTrackRawReader final : public RawByteReader {
public:
    // Reads `sectors` sectors from `start` of the slot's disc; `user` keeps the layer started.
    CdTrackRawReader(std::shared_ptr<CdLayerUser> user, int slot, uint32_t start, uint32_t sectors);

    int64_t length() override;
    // A byte below the length reads the block starting at its sector and points at it.
    bool seek(int64_t position) override;
    int32_t read(uint8_t* buffer, int32_t bytes) override;

    bool ended() const { return ended_; }

private:
    // Reads the block from track sector `first`; false (and the stream ended) after three failed tries.
    bool loadBlock(uint32_t first);

    std::shared_ptr<CdLayerUser> user_;
    int slot_;
    uint32_t start_;
    uint32_t sectors_;
    std::vector<uint8_t> block_;
    uint32_t blockFirst_ = 0;   // track sector of the block's first sector
    uint32_t blockSectors_ = 0; // 0 until a block is read
    uint32_t offset_ = 0;       // next byte within the block
    bool ended_ = false;
};

}  // namespace kalderin::cd
