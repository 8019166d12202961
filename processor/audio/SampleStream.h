// Random access to mono 16-bit samples at a fixed rate, zero outside the stream.
// The analysis stages read audio only through this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalderin {

class SampleStream {
public:
    virtual ~SampleStream() = default;
    // Number of samples.
    virtual int32_t length() const = 0;
    // Sample rate in Hz.
    virtual int32_t rate() const = 0;
    // The sample at `index` (a 16-bit value), 0 outside [0, length).
    virtual int32_t sample_at(int32_t index) = 0;
    // Samples [start, start + count) into out; positions outside the stream give 0.
    virtual void read_range(int32_t* out, int32_t start, int32_t count) = 0;

    void read_range_into(std::vector<int32_t>& out, int32_t start, int32_t count) {
        out.resize(count > 0 ? static_cast<size_t>(count) : 0);
        if (count > 0) read_range(out.data(), start, count);
    }
};

// A stream over samples held in memory (tests, benchmarks, generated audio).
class MemorySampleStream : public SampleStream {
public:
    MemorySampleStream(std::vector<int16_t> samples, int32_t rate) : samples_(std::move(samples)), rate_(rate) {}
    int32_t length() const override { return static_cast<int32_t>(samples_.size()); }
    int32_t rate() const override { return rate_; }
    int32_t sample_at(int32_t index) override {
        return index < 0 || index >= length() ? 0 : samples_[static_cast<size_t>(index)];
    }
    void read_range(int32_t* out, int32_t start, int32_t count) override {
        for (int32_t i = 0; i < count; ++i) out[i] = sample_at(start + i);
    }
    const std::vector<int16_t>& samples() const { return samples_; }

private:
    std::vector<int16_t> samples_;
    int32_t rate_;
};

}  // namespace kalderin
