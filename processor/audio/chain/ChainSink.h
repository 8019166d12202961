// Top of the conversion chain: writes the last stage's frames in the output width
// (8, 16 or 32 bits) and channel count.
#pragma once

#include <memory>
#include <vector>

#include "audio/chain/ChainStage.h"

namespace kalderin {

class ChainSink {
public:
    ChainSink(std::unique_ptr<ChainStage> stage, int outputChannels, int outputBits);
    virtual ~ChainSink() = default;
    ChainSink(const ChainSink&) = delete;
    ChainSink& operator=(const ChainSink&) = delete;

    virtual int64_t length() { return stage_->length(); }
    virtual bool seek(int64_t frame) { return stage_->seek(frame); }
    // Writes up to `frames` output frames to `out`; returns the count.
    virtual int32_t read(uint8_t* out, int32_t frames);

    const ChainStage& stage() const { return *stage_; }
    int outputChannels() const { return outputChannels_; }
    int outputBits() const { return outputBits_; }

private:
    void convert(const int32_t* in, int32_t frames, uint8_t* out) const;

    std::unique_ptr<ChainStage> stage_;
    int outputChannels_;
    int outputBits_;
    int32_t bufferFrames_;
    std::vector<int32_t> buffer_;
};

}  // namespace kalderin
