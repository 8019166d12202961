// Format reader for WAVE files of other tags: decoded at the file's own rate by the
// platform's compressed-WAVE codec layer and measured by the chunk walk's frame count.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "audio/CompressedWaveCodec.h"
#include "audio/FormatReader.h"
#include "audio/WaveAcceptance.h"

namespace kalderin {

class CompressedWaveReader final : public FormatReader {
public:
    // `shape` empty when the codec layer cannot decode the stream.
    CompressedWaveReader(std::string path, WaveStream stream, std::unique_ptr<CompressedWaveCodec> codec,
                         std::optional<DecodedPcmShape> shape);

    std::unique_ptr<RawByteReader> rawReader(std::string& failure) override;

    // The decoded PCM this reader delivers (bits and channels of the decoded form).
    SourceFormat sourceFormat(int64_t fileSize) const;

private:
    std::string path_;
    WaveStream stream_;
    std::unique_ptr<CompressedWaveCodec> codec_;
    std::optional<DecodedPcmShape> shape_;
};

}  // namespace kalderin
