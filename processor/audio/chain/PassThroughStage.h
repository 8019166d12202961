// Presents the adapter's interleaved samples as frames, unchanged and unbuffered.
#pragma once

#include <memory>

#include "audio/chain/ChainStage.h"
#include "audio/chain/SampleAdapter.h"

namespace kalderin {

class PassThroughStage final : public ChainStage {
public:
    PassThroughStage(std::unique_ptr<SampleAdapter> input, int channels)
        : ChainStage(channels), input_(std::move(input)) {}

    bool seek(int64_t frame) override;
    int64_t length() override { return input_->length() / channels(); }
    int32_t read(int32_t* buffer, int32_t frames) override;

private:
    std::unique_ptr<SampleAdapter> input_;
};

}  // namespace kalderin
