// Channel reduction: with q = m / o and r = m mod o, the first r outputs average q + 1
// inputs and the rest q. With q = 1 the pairs are halved by a shift and single inputs
// pass unchanged; otherwise the divisions truncate.
#include "audio/chain/ChannelReductionStage.h"

namespace kalderin {

ChannelReductionStage::ChannelReductionStage(std::unique_ptr<ChainStage> input, int outputChannels)
    : ChainStage(outputChannels), input_(std::move(input)), bufferFrames_(chainBufferFrames(input_->channels())),
      buffer_(static_cast<size_t>(bufferFrames_) * static_cast<size_t>(input_->channels())),
      sums_(static_cast<size_t>(outputChannels)) {}

int32_t ChannelReductionStage::read(int32_t* out, int32_t frames) {
    const int m = input_->channels();
    const int o = channels();
    const int q = m / o;
    const int r = m % o;
    int32_t produced = 0;
    while (produced < frames) {
        int32_t got = input_->read(buffer_.data(), std::min(frames - produced, bufferFrames_));
        if (got <= 0) break;
        const int32_t* in = buffer_.data();
        for (int32_t f = 0; f < got; ++f, in += m) {
            std::fill(sums_.begin(), sums_.end(), 0);
            for (int j = 0; j < m; ++j) sums_[static_cast<size_t>(j % o)] += in[j];
            int32_t* dst = out + static_cast<size_t>(produced + f) * o;
            for (int k = 0; k < o; ++k) {
                int64_t s = sums_[static_cast<size_t>(k)];
                int contributors = k < r ? q + 1 : q;
                if (q == 1)
                    dst[k] = contributors == 2 ? static_cast<int32_t>(s >> 1) : static_cast<int32_t>(s);
                else
                    dst[k] = static_cast<int32_t>(s / contributors);
            }
        }
        produced += got;
    }
    return produced;
}

}  // namespace kalderin
