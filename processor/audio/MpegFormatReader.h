// Format reader for MPEG audio, from a whole file or a WAVE "data" chunk.
#pragma once

#include <memory>

#include "audio/FormatReader.h"
#include "audio/mpeg/MpegReader.h"

namespace kalderin {

class MpegFormatReader final : public FormatReader {
public:
    explicit MpegFormatReader(std::unique_ptr<MpegReader> reader) : reader_(std::move(reader)) {}

    std::unique_ptr<RawByteReader> rawReader(std::string& failure) override;

    // 16 bits; length = decoded bytes / (2 x channels).
    SourceFormat sourceFormat() const;

private:
    std::unique_ptr<MpegReader> reader_;
};

}  // namespace kalderin
