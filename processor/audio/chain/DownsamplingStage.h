// Rate reduction by a non-integer ratio: an exact box (area) average of the input.
#pragma once

#include <memory>
#include <vector>

#include "audio/chain/ChainStage.h"
#include "audio/chain/FrameFeed.h"

namespace kalderin {

class DownsamplingStage final : public ChainStage {
public:
    DownsamplingStage(std::unique_ptr<ChainStage> input, uint32_t sourceRate, uint32_t outputRate);

    bool seek(int64_t frame) override;
    int64_t length() override;
    int32_t read(int32_t* buffer, int32_t frames) override;

    // The reduced ratio: each output spans a input units, each input b.
    int64_t sourceUnits() const { return a_; }
    int64_t outputUnits() const { return b_; }

private:
    template <class Acc>
    int32_t readWith(int32_t* out, int32_t frames);

    FrameFeed feed_;
    int64_t a_;
    int64_t b_;
    std::vector<int32_t> current_;   // the input frame being consumed
    int64_t currentLeft_ = 0;        // its width not yet used
    int64_t firstWeight_ = 0;        // partial width of the first input after a seek
    int64_t position_ = 0;           // next output frame
    bool ended_ = false;
};

}  // namespace kalderin
