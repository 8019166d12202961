// Hands out the frames of a stage one at a time through an 8192-frame buffer
// (the resampling stages consume input at their own pace).
#pragma once

#include <memory>
#include <vector>

#include "audio/chain/ChainStage.h"

namespace kalderin {

class FrameFeed {
public:
    explicit FrameFeed(std::unique_ptr<ChainStage> input)
        : input_(std::move(input)), bufferFrames_(chainBufferFrames(input_->channels())),
          buffer_(static_cast<size_t>(bufferFrames_) * static_cast<size_t>(input_->channels())) {}

    ChainStage& input() { return *input_; }
    int channels() const { return input_->channels(); }

    // The next frame, or null at the end. `hint`: frames the caller still expects to need.
    const int32_t* next(int64_t hint) {
        if (pos_ == count_) {
            int32_t request = static_cast<int32_t>(std::clamp<int64_t>(hint, 1, bufferFrames_));
            count_ = input_->read(buffer_.data(), request);
            pos_ = 0;
            if (count_ <= 0) {
                count_ = 0;
                return nullptr;
            }
        }
        return buffer_.data() + static_cast<size_t>(pos_++) * static_cast<size_t>(input_->channels());
    }

    // The buffered frames not yet handed out (refilling when none are left); count 0 at the end.
    const int32_t* peek(int64_t hint, int32_t& count) {
        if (pos_ == count_) {
            int32_t request = static_cast<int32_t>(std::clamp<int64_t>(hint, 1, bufferFrames_));
            count_ = std::max(input_->read(buffer_.data(), request), 0);
            pos_ = 0;
        }
        count = count_ - pos_;
        return buffer_.data() + static_cast<size_t>(pos_) * static_cast<size_t>(input_->channels());
    }
    // Marks `n` frames from peek() as used.
    void consume(int32_t n) { pos_ += n; }

    // Drops what is buffered and moves the input.
    bool seek(int64_t frame) {
        pos_ = count_ = 0;
        return input_->seek(frame);
    }

private:
    std::unique_ptr<ChainStage> input_;
    int32_t bufferFrames_;
    std::vector<int32_t> buffer_;
    int32_t pos_ = 0;
    int32_t count_ = 0;
};

// Greatest common divisor of two positive rates.
inline uint64_t rateGcd(uint64_t x, uint64_t y) {
    while (y != 0) {
        uint64_t t = x % y;
        x = y;
        y = t;
    }
    return x;
}

}  // namespace kalderin
