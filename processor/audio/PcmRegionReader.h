// Raw reader over the PCM bytes of a file region (the "data" chunk of a PCM WAVE file).
#pragma once

#include <memory>

#include "audio/ByteSource.h"
#include "audio/RawByteReader.h"

namespace kalderin {

class PcmRegionReader final : public RawByteReader {
public:
    PcmRegionReader(std::shared_ptr<ByteSource> file, int64_t offset, int64_t size)
        : file_(std::move(file)), offset_(offset), size_(size) {}

    int64_t length() override { return size_; }
    // A position past the data fails and leaves the reader at the data end.
    bool seek(int64_t position) override;
    int32_t read(uint8_t* buffer, int32_t bytes) override;

private:
    std::shared_ptr<ByteSource> file_;
    int64_t offset_;
    int64_t size_;
    int64_t position_ = 0;
};

}  // namespace kalderin
