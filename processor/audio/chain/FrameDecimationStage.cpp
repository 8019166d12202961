// Frame decimation: per-channel sum of l frames divided by l (shifts for 2, 4, 8).
#include "audio/chain/FrameDecimationStage.h"

namespace kalderin {

FrameDecimationStage::FrameDecimationStage(std::unique_ptr<ChainStage> input, int64_t factor)
    : ChainStage(input->channels()), input_(std::move(input)), factor_(factor),
      bufferFrames_(chainBufferFrames(channels())),
      buffer_(static_cast<size_t>(bufferFrames_) * static_cast<size_t>(channels())),
      sums_(static_cast<size_t>(channels())) {}

bool FrameDecimationStage::seek(int64_t frame) {
    int64_t inputFrame = 0;
    // Output frame f starts at input frame f * factor_, for example frame 10 at factor 3 gives 30.
    // A product that would not fit in 64 bits fails instead of wrapping.
    if (frame < 0 || !multiplyFits(frame, factor_, inputFrame)) return false;
    return input_->seek(inputFrame);
}

int32_t FrameDecimationStage::read(int32_t* out, int32_t frames) {
    const int ch = channels();
    int32_t produced = 0;
    // The partial sum and the missing count live only for one call, so a group left unfinished
    // when the input ends is dropped.
    int64_t missing = factor_;
    int32_t pos = 0;
    int32_t count = 0;
    std::fill(sums_.begin(), sums_.end(), 0);
    while (produced < frames) {
        if (pos == count) {
            // The request is the rest of the current group plus factor_ frames for each output
            // still owed. With factor 3, 4 frames asked, 1 produced and 2 missing, that is 2 + 2 *
            // 3 = 8. No input frame is read past the last output of this call, so the next call
            // starts on a group boundary.
            int64_t wanted = missing + static_cast<int64_t>(frames - produced - 1) * factor_;
            count = input_->read(buffer_.data(), static_cast<int32_t>(std::min<int64_t>(wanted, bufferFrames_)));
            pos = 0;
            if (count <= 0) break;
        }
        int32_t take = static_cast<int32_t>(std::min<int64_t>(missing, count - pos));
        const int32_t* in = buffer_.data() + static_cast<size_t>(pos) * ch;
        for (int32_t f = 0; f < take; ++f, in += ch)
            for (int c = 0; c < ch; ++c) sums_[static_cast<size_t>(c)] += in[c];
        pos += take;
        missing -= take;
        if (missing == 0) {
            int32_t* o = out + static_cast<size_t>(produced) * ch;
            // Factors 2, 4 and 8 round towards minus infinity through shifts; other factors
            // truncate towards zero.
            for (int c = 0; c < ch; ++c) o[c] = averageOf(sums_[static_cast<size_t>(c)], factor_);
            std::fill(sums_.begin(), sums_.end(), 0);
            missing = factor_;
            ++produced;
        }
    }
    return produced;
}

}  // namespace kalderin
