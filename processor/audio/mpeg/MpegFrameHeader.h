// One MPEG audio frame header (layers I-III, MPEG-1/2/2.5) decoded from its
// 32-bit big-endian header word, with the sizes derived from it.
#pragma once

#include <cstdint>
#include <optional>

namespace kalderin::mpeg {

enum class MpegVersion { Mpeg1, Mpeg2, Mpeg25 };

enum class ChannelMode { Stereo = 0, JointStereo = 1, DualChannel = 2, SingleChannel = 3 };

struct MpegFrameHeader {
    uint32_t word = 0;
    MpegVersion version = MpegVersion::Mpeg1;
    bool lowSamplingFrequency = false;  // MPEG-2 and 2.5
    int layer = 0;                      // 1..3
    bool crcPresent = false;
    int bitrateIndex = 0;               // 0 is free format
    int samplingIndex = 0;              // 0..8 over the three versions
    bool padding = false;
    bool privateBit = false;
    ChannelMode mode = ChannelMode::Stereo;
    int modeExtension = 0;
    bool copyright = false;
    bool original = false;
    int emphasis = 0;

    int channels() const { return mode == ChannelMode::SingleChannel ? 1 : 2; }
    int sampleRate() const;
    int bitrateKbps() const;  // 0 for free format
    bool freeFormat() const { return bitrateIndex == 0; }
    // Bytes after the 4-byte header; for free format the caller supplies the
    // measured body length without padding.
    int32_t bodyLength(int32_t freeFormatBody = 0) const;
    // Layer III side information in bytes, CRC included; 0 for layers I and II.
    int32_t sideInfoSize() const;
    // 16-bit PCM bytes that one frame decodes to.
    int32_t decodedBytes() const;
    // PCM samples per channel in one frame.
    int32_t samplesPerFrame() const;
};

// The cheap test every candidate word must pass: sync bits, a layer, a usable
// bitrate index and sampling-frequency bits.
constexpr bool passesCandidateTest(uint32_t word) {
    return (word & 0xFFE00000u) == 0xFFE00000u && ((word >> 17) & 3u) != 0 &&
           ((word >> 12) & 15u) != 15 && ((word >> 10) & 3u) != 3;
}

// Decodes a header word; empty when it fails the candidate test or names the
// reserved version.
std::optional<MpegFrameHeader> decodeFrameHeader(uint32_t word);

}  // namespace kalderin::mpeg
