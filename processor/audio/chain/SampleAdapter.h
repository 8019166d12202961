// Presents the bytes of a raw PCM reader as 16-bit-scale samples (8-bit or 16-bit source).
#pragma once

#include <cstdint>
#include <memory>

#include "audio/RawByteReader.h"

namespace kalderin {

class SampleAdapter {
public:
    explicit SampleAdapter(RawByteReader& raw) : raw_(raw) {}
    virtual ~SampleAdapter() = default;
    SampleAdapter(const SampleAdapter&) = delete;
    SampleAdapter& operator=(const SampleAdapter&) = delete;

    // Number of samples (all channels counted).
    virtual int64_t length() = 0;
    virtual bool seek(int64_t sample) = 0;
    // Reads up to `samples` samples into `buffer`, widened in place; returns the count.
    virtual int32_t read(int32_t* buffer, int32_t samples) = 0;

protected:
    // Reads until `bytes` arrived or the reader delivers nothing more.
    int32_t readFully(uint8_t* into, int32_t bytes);

    RawByteReader& raw_;
};

// Unsigned 8-bit bytes u become (u - 128) * 256.
class Adapter8 final : public SampleAdapter {
public:
    using SampleAdapter::SampleAdapter;
    int64_t length() override;
    bool seek(int64_t sample) override;
    int32_t read(int32_t* buffer, int32_t samples) override;
};

// Little-endian signed 16-bit values, widened.
class Adapter16 final : public SampleAdapter {
public:
    using SampleAdapter::SampleAdapter;
    int64_t length() override;
    bool seek(int64_t sample) override;
    int32_t read(int32_t* buffer, int32_t samples) override;
};

// The adapter for a source width: 8 bits, or 16 for every other width.
std::unique_ptr<SampleAdapter> makeSampleAdapter(RawByteReader& raw, int sourceBits);

}  // namespace kalderin
