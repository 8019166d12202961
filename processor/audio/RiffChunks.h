// The RIFF chunk walk of WAVE and CD track reference files.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "audio/ByteSource.h"

namespace kalderin {

// A kept "fmt " chunk: the raw block (at least 20 bytes, extra-size field zeroed
// unless the chunk holds it) and its fields.
struct WaveFormatBlock {
    std::vector<uint8_t> block;
    uint32_t chunkBytes = 0;   // bytes of the chunk that were kept
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

struct RiffLayout {
    bool isRiff = false;        // "RIFF", size, and the expected form type
    int64_t walkEnd = 0;
    std::optional<WaveFormatBlock> format;
    bool hasData = false;
    int64_t dataOffset = 0;
    int64_t dataSize = 0;
    bool hasFact = false;
    uint32_t factFrames = 0;
};

// Format chunks beyond this many bytes keep only their start.
inline constexpr uint32_t kMaxFormatBlock = 65536;

// Walks the chunks of a RIFF file of the given form type ("WAVE", "CDDA"). Chunks
// are word-aligned: an odd-sized chunk is followed by a pad byte, which is skipped
// unless it would pass the end of the walk.
RiffLayout walkRiffChunks(ByteSource& source, const char (&formType)[5]);

}  // namespace kalderin
