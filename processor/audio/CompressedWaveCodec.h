// The system codec layer that decodes non-PCM WAVE data to PCM. Each platform
// supplies one implementation through makeCompressedWaveCodec().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/RawByteReader.h"
#include "audio/WaveAcceptance.h"

namespace kalderin {

// The PCM a codec decodes a stream to: the stream's own rate, these channels and bits.
struct DecodedPcmShape {
    uint16_t channels = 0;
    uint16_t bits = 0;   // 8 or 16
};

class CompressedWaveCodec {
public:
    virtual ~CompressedWaveCodec() = default;
    // The PCM format the codec can decode this stream to at its own rate (channels
    // non-zero, 8 or 16 bits), or nothing when it cannot decode the stream.
    virtual std::optional<DecodedPcmShape> acceptance(const std::string& path, const WaveStream& stream) = 0;
    // A raw reader of the decoded PCM, `lengthBytes` long. A reader that cannot
    // decode delivers nothing (seeks fail, reads return 0); null only without memory.
    virtual std::unique_ptr<RawByteReader> open(const std::string& path, const WaveStream& stream,
                                                DecodedPcmShape shape, int64_t lengthBytes) = 0;
};

std::unique_ptr<CompressedWaveCodec> makeCompressedWaveCodec();

}  // namespace kalderin
