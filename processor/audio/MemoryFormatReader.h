// The format reader of audio held in memory: serves its 16-bit samples as
// little-endian PCM bytes, as a 16-bit WAVE file's data would be served.
#pragma once

#include <memory>

#include "audio/FormatReader.h"
#include "audio/MemoryAudio.h"

namespace kalderin {

class MemoryFormatReader final : public FormatReader {
public:
    explicit MemoryFormatReader(std::shared_ptr<const MemoryAudio> audio) : audio_(std::move(audio)) {}

    std::unique_ptr<RawByteReader> rawReader(std::string& failure) override;
    SourceFormat sourceFormat() const;

private:
    std::shared_ptr<const MemoryAudio> audio_;
};

}  // namespace kalderin
