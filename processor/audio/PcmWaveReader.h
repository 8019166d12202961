// Format reader for PCM WAVE files: the samples are served straight from the "data" chunk.
#pragma once

#include <memory>
#include <string>

#include "audio/FormatReader.h"
#include "audio/InputFile.h"
#include "audio/WaveAcceptance.h"

namespace kalderin {

class PcmWaveReader final : public FormatReader {
public:
    PcmWaveReader(std::shared_ptr<InputFile> file, WaveStream stream);

    std::unique_ptr<RawByteReader> rawReader(std::string& failure) override;

    // The PCM this reader delivers: the file's own format.
    SourceFormat sourceFormat(int64_t fileSize) const;

private:
    std::shared_ptr<InputFile> file_;
    WaveStream stream_;
};

}  // namespace kalderin
