/*
 * Checks a parsed RIFF layout, computes the stream's length in frames and copies the format block
 * and the data and "fact" positions into a WaveStream. nullopt means the file is rejected.
 */
#include "audio/WaveAcceptance.h"

namespace kalderin {

std::optional<WaveStream> acceptWaveLayout(const RiffLayout& layout) {
    if (!layout.isRiff || !layout.format || !layout.hasData) return std::nullopt;
    const WaveFormatBlock& f = *layout.format;
    WaveStream s;
    if (f.tag == 1) {
        if (f.channels == 0 || f.rate == 0 || (f.bits != 8 && f.bits != 16)) return std::nullopt;
        // For 16-bit stereo the align is 4, so at 44100 Hz the bytes per second must be 176400.
        uint32_t align = f.bits == 8 ? f.channels : 2u * f.channels;
        if (f.blockAlign != align) return std::nullopt;
        if (static_cast<uint64_t>(f.rate) * f.blockAlign != f.bytesPerSecond) return std::nullopt;
        // A partial trailing frame is dropped: 1003 data bytes at align 4 give 250 frames.
        s.lengthFrames = layout.dataSize / f.blockAlign;
    } else {
        if (f.rate == 0 || f.channels == 0 || f.blockAlign == 0 || f.bytesPerSecond == 0) return std::nullopt;
        if (layout.hasFact)
            s.lengthFrames = layout.factFrames;
        else
            s.lengthFrames = static_cast<int64_t>(static_cast<uint64_t>(f.rate) * static_cast<uint64_t>(layout.dataSize) /
                                                  f.bytesPerSecond);
    }
    s.format = f;
    s.dataOffset = layout.dataOffset;
    s.dataSize = layout.dataSize;
    s.hasFact = layout.hasFact;
    s.factFrames = layout.factFrames;
    return s;
}

}  // namespace kalderin
