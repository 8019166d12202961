// What every format reader behind an AudioFile offers: the source format it found
// and, on demand, a raw reader of its decoded PCM.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/RawByteReader.h"

namespace kalderin {

// The decoded PCM a format reader delivers.
struct SourceFormat {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    int64_t lengthFrames = 0;
    int64_t fileSize = 0;
};

class FormatReader {
public:
    virtual ~FormatReader() = default;
    // A new raw reader of the decoded PCM; null with `failure` set when there is none.
    virtual std::unique_ptr<RawByteReader> rawReader(std::string& failure) = 0;
};

}  // namespace kalderin
