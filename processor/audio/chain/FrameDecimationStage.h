// Integer-ratio rate reduction: each output frame averages l input frames, per channel.
#pragma once

#include <memory>
#include <vector>

#include "audio/chain/ChainStage.h"

namespace kalderin {

class FrameDecimationStage final : public ChainStage {
public:
    FrameDecimationStage(std::unique_ptr<ChainStage> input, int64_t factor);

    bool seek(int64_t frame) override;
    int64_t length() override { return input_->length() / factor_; }
    int32_t read(int32_t* buffer, int32_t frames) override;

private:
    std::unique_ptr<ChainStage> input_;
    int64_t factor_;
    int32_t bufferFrames_;
    std::vector<int32_t> buffer_;
    std::vector<int64_t> sums_;
};

}  // namespace kalderin
