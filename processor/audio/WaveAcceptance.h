// The format checks a WAVE file's chunk layout must pass before it is read, and the
// stream they describe.
#pragma once

#include <cstdint>
#include <optional>

#include "audio/RiffChunks.h"

namespace kalderin {

// A WAVE stream that passed the format checks.
struct WaveStream {
    WaveFormatBlock format;
    int64_t dataOffset = 0;
    int64_t dataSize = 0;
    int64_t lengthFrames = 0;
    bool hasFact = false;
    uint32_t factFrames = 0;
};

// PCM (tag 1): channels and rate non-zero, 8 or 16 bits, block align = channels x
// bytes per sample, rate x block align = bytes per second; length = data / align.
// Other tags: rate, channels, block align and bytes per second non-zero; length =
// the "fact" frames or rate x data / bytes per second. Needs a "data" chunk.
std::optional<WaveStream> acceptWaveLayout(const RiffLayout& layout);

}  // namespace kalderin
