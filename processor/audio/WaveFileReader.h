// Format reader for RIFF/WAVE files: PCM read directly, other tags through the
// platform's compressed-WAVE codec layer.
#pragma once

#include <memory>
#include <string>

#include "audio/CompressedWaveCodec.h"
#include "audio/FormatReader.h"
#include "audio/InputFile.h"
#include "audio/RiffChunks.h"

namespace kalderin {

class WaveFileReader final : public FormatReader {
public:
    // A PCM stream.
    WaveFileReader(std::shared_ptr<InputFile> file, WaveStream stream);
    // A non-PCM stream; `shape` empty when the codec layer cannot decode it.
    WaveFileReader(std::string path, WaveStream stream, std::unique_ptr<CompressedWaveCodec> codec,
                   std::optional<DecodedPcmShape> shape);

    std::unique_ptr<RawByteReader> rawReader(std::string& failure) override;

    // The decoded PCM this reader delivers (bits and channels of the decoded form).
    SourceFormat sourceFormat(int64_t fileSize) const;
    bool isSupported() const { return stream_.format.tag == 1 || shape_.has_value(); }

private:
    std::shared_ptr<InputFile> file_;
    std::string path_;
    WaveStream stream_;
    std::unique_ptr<CompressedWaveCodec> codec_;
    std::optional<DecodedPcmShape> shape_;
};

}  // namespace kalderin
