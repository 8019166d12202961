// Folds m input channels onto o < m output channels: input j adds into output j mod o.
#pragma once

#include <memory>
#include <vector>

#include "audio/chain/ChainStage.h"

namespace kalderin {

class ChannelReductionStage final : public ChainStage {
public:
    ChannelReductionStage(std::unique_ptr<ChainStage> input, int outputChannels);

    bool seek(int64_t frame) override { return input_->seek(frame); }
    int64_t length() override { return input_->length(); }
    int32_t read(int32_t* buffer, int32_t frames) override;

private:
    std::unique_ptr<ChainStage> input_;
    int32_t bufferFrames_;
    std::vector<int32_t> buffer_;
    std::vector<int64_t> sums_;
};

}  // namespace kalderin
