// Header decoding and the frame-size arithmetic of MPEG audio frames.
#include "audio/mpeg/MpegFrameHeader.h"

namespace kalderin::mpeg {

namespace {

// Bitrates in kbit/s by [layer - 1][index]: ISO/IEC 11172-3 for MPEG-1.
constexpr int kMpeg1Bitrates[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
// ISO/IEC 13818-3 for the low sampling frequencies (MPEG-2, and MPEG 2.5 too).
constexpr int kLowRateBitrates[3][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
// Indices 0..2 are MPEG-1, 3..5 are MPEG-2 and 6..8 are MPEG 2.5, matching versionBase in
// decodeFrameHeader.
constexpr int kSampleRates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

}  // namespace

int MpegFrameHeader::sampleRate() const { return kSampleRates[samplingIndex]; }

int MpegFrameHeader::bitrateKbps() const {
    // Index 15 never gets past passesCandidateTest, so 15 entries per row are enough; index 0
    // yields 0 for free format.
    return lowSamplingFrequency ? kLowRateBitrates[layer - 1][bitrateIndex]
                                : kMpeg1Bitrates[layer - 1][bitrateIndex];
}

int32_t MpegFrameHeader::bodyLength(int32_t freeFormatBody) const {
    const int p = padding ? 1 : 0;
    if (freeFormat()) {
        const int slot = layer == 1 ? 4 : 1;
        return freeFormatBody + p * slot;
    }
    const int64_t b = bitrateKbps();
    const int64_t f = sampleRate();
    switch (layer) {
        case 1: return static_cast<int32_t>((12000 * b / f + p) * 4 - 4);
        // At 128 kbit/s and 44100 Hz, 18432000 / 44100 truncates to 417, so the body is 413 bytes,
        // or 414 with padding.
        case 2: return static_cast<int32_t>(144000 * b / f + p - 4);
        // Low-sampling layer III frames carry half as many samples. At 64 kbit/s and 22050 Hz this
        // gives 208 - 4 = 204 body bytes.
        default: return static_cast<int32_t>(144000 * b / (lowSamplingFrequency ? f * 2 : f) + p - 4);
    }
}

int32_t MpegFrameHeader::sideInfoSize() const {
    if (layer != 3) return 0;
    int32_t size;
    if (!lowSamplingFrequency) size = channels() == 1 ? 17 : 32;
    else size = channels() == 1 ? 9 : 17;
    // A CRC present adds 2 bytes in front of the side information.
    return crcPresent ? size + 2 : size;
}

int32_t MpegFrameHeader::samplesPerFrame() const {
    if (layer == 1) return 384;
    // Low-sampling layer III frames have a single granule of 576 samples.
    if (layer == 3 && lowSamplingFrequency) return 576;
    return 1152;
}

// Two bytes per sample per channel, so a stereo frame of 1152 samples gives 4608 bytes.
int32_t MpegFrameHeader::decodedBytes() const { return samplesPerFrame() * 2 * channels(); }

std::optional<MpegFrameHeader> decodeFrameHeader(uint32_t word) {
    if (!passesCandidateTest(word)) return std::nullopt;
    MpegFrameHeader h;
    h.word = word;
    // Version bits 3, 2 and 0 stand for MPEG-1, MPEG-2 and MPEG 2.5; the value 1 is reserved.
    switch ((word >> 19) & 3u) {
        case 3: h.version = MpegVersion::Mpeg1; break;
        case 2: h.version = MpegVersion::Mpeg2; break;
        case 0: h.version = MpegVersion::Mpeg25; break;
        default: return std::nullopt;  // reserved
    }
    h.lowSamplingFrequency = h.version != MpegVersion::Mpeg1;
    // Layer bits 3, 2 and 1 map to layers 1, 2 and 3. The value 0 is already rejected by the
    // candidate test.
    h.layer = 4 - static_cast<int>((word >> 17) & 3u);
    h.crcPresent = ((word >> 16) & 1u) == 0;
    h.bitrateIndex = static_cast<int>((word >> 12) & 15u);
    const int rateBits = static_cast<int>((word >> 10) & 3u);
    const int versionBase = h.version == MpegVersion::Mpeg1 ? 0 : h.version == MpegVersion::Mpeg2 ? 3 : 6;
    // For example, MPEG-2 with rate bits 1 gives index 4, which is 24000 Hz.
    h.samplingIndex = versionBase + rateBits;
    h.padding = ((word >> 9) & 1u) != 0;
    h.privateBit = ((word >> 8) & 1u) != 0;
    h.mode = static_cast<ChannelMode>((word >> 6) & 3u);
    h.modeExtension = static_cast<int>((word >> 4) & 3u);
    h.copyright = ((word >> 3) & 1u) != 0;
    h.original = ((word >> 2) & 1u) != 0;
    h.emphasis = static_cast<int>(word & 3u);
    return h;
}

}  // namespace kalderin::mpeg
