// Rate increase: linear interpolation between neighbouring input frames.
#pragma once

#include <memory>
#include <vector>

#include "audio/chain/ChainStage.h"
#include "audio/chain/FrameFeed.h"

namespace kalderin {

class UpsamplingStage final : public ChainStage {
public:
    // For sourceRate < outputRate only.
    UpsamplingStage(std::unique_ptr<ChainStage> input, uint32_t sourceRate, uint32_t outputRate);

    bool seek(int64_t frame) override;
    int64_t length() override;
    int32_t read(int32_t* buffer, int32_t frames) override;

    // The reduced ratio: output k lies at input position k * a / b.
    int64_t sourceUnits() const { return a_; }
    int64_t outputUnits() const { return b_; }

private:
    template <class Prod>
    int32_t readWith(int32_t* out, int32_t frames);

    FrameFeed feed_;
    int64_t a_;
    int64_t b_;
    std::vector<int32_t> x0_;   // input frame at or before the next output
    std::vector<int32_t> x1_;   // the frame after it
    bool have0_ = false;
    bool have1_ = false;
    int64_t phase_ = 0;         // next output's offset past x0, in 1/b input frames
    int64_t position_ = 0;      // next output frame
    bool ended_ = false;
};

}  // namespace kalderin
