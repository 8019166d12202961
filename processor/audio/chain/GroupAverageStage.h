// Mixes groups of n consecutive samples (channels and frames together) into one mono sample.
#pragma once

#include <memory>
#include <vector>

#include "audio/chain/ChainStage.h"
#include "audio/chain/SampleAdapter.h"

namespace kalderin {

class GroupAverageStage final : public ChainStage {
public:
    // `inputChannels` only sizes the buffer (8192 input frames).
    GroupAverageStage(std::unique_ptr<SampleAdapter> input, int64_t groupSize, int inputChannels);

    bool seek(int64_t frame) override;
    int64_t length() override { return input_->length() / groupSize_; }
    int32_t read(int32_t* buffer, int32_t frames) override;

    int64_t groupSize() const { return groupSize_; }

private:
    void averageGroups(const int32_t* in, int32_t groups, int32_t* out) const;

    std::unique_ptr<SampleAdapter> input_;
    int64_t groupSize_;
    std::vector<int32_t> buffer_;
};

}  // namespace kalderin
