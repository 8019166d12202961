/*
 * Builds what the compression-manager reader hands the system: a padded source format, a PCM
 * target and a per-step source size.
 */
#include "audio/AcmFormats.h"

#include <algorithm>
#include <cstring>

#include "audio/ByteOrder.h"

namespace kalderin {

std::vector<uint8_t> acmSourceFormat(const WaveFormatBlock& format) {
    std::vector<uint8_t> bytes(format.block);
    bytes.resize(std::max<size_t>(bytes.size(), sizeof(WAVEFORMATEX)), 0);
    // cbSize sits at byte 16 of the record; for example, a cbSize of 32 needs 50 bytes, so a
    // shorter block gains zeros.
    const size_t claimed = sizeof(WAVEFORMATEX) + loadLe16(bytes.data() + 16);
    if (bytes.size() < claimed) bytes.resize(claimed, 0);
    return bytes;
}

WAVEFORMATEX acmPcmFormat(uint32_t rate, DecodedPcmShape shape) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = shape.channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = static_cast<WORD>(shape.channels * (shape.bits / 8));
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = shape.bits;
    f.cbSize = 0;
    return f;
}

uint32_t acmSourceBlockBytes(uint16_t blockAlign, uint32_t bytesPerSecond) {
    if (blockAlign == 0) return 0;
    const uint32_t blocks = bytesPerSecond / blockAlign;
    // A blockAlign of 1024 at 4000 bytes/s gives 3 blocks, or 3072 bytes; at 500 bytes/s it gives
    // one 1024-byte block.
    return blocks == 0 ? blockAlign : blockAlign * blocks;
}

}  // namespace kalderin
