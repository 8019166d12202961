// Linear-interpolation upsampling. Between x0 and x1 the output at offset k (of b) is
// (k * (x1 - x0) + x0 * b) / b, truncating; doubling (a = 1, b = 2) uses
// (x0 + x1) >> 1 instead. Products are 64-bit once b exceeds 21845.
#include "audio/chain/UpsamplingStage.h"

namespace kalderin {

// Reducing both rates by their gcd keeps a_ and b_ small: 32000 to 48000 gives a = 2 and b = 3,
// while 22050 to 44100 gives a = 1 and b = 2, the doubling case. The x0_ and x1_ buffers each hold
// one frame of every channel.
UpsamplingStage::UpsamplingStage(std::unique_ptr<ChainStage> input, uint32_t sourceRate, uint32_t outputRate)
    : ChainStage(input->channels()), feed_(std::move(input)) {
    uint64_t g = rateGcd(sourceRate, outputRate);
    a_ = static_cast<int64_t>(sourceRate / g);
    b_ = static_cast<int64_t>(outputRate / g);
    x0_.assign(static_cast<size_t>(channels()), 0);
    x1_.assign(static_cast<size_t>(channels()), 0);
}

int64_t UpsamplingStage::length() {
    int64_t n = feed_.input().length();
    if (n <= 0) return 0;
    // The last output must not lie past the last input frame, so the count is floor((n - 1) * b /
    // a) + 1. For n = 3, a = 2 and b = 3 that gives 4 outputs, at input positions 0, 2/3, 4/3 and
    // 2. An INT64_MAX result is passed through, because adding 1 to it would overflow.
    int64_t l = multiplyDivide(n - 1, b_, a_);
    return l == INT64_MAX ? l : l + 1;
}

bool UpsamplingStage::seek(int64_t frame) {
    if (frame < 0) return false;
    // The output frame maps to input frame floor(frame * a / b), and phase_ holds the rest. For
    // frame 4, a = 2 and b = 3 that is input 2 at phase 2, which is 2/3 of the way to input 3.
    // Clearing have0_ and have1_ makes the next read load x0 from the new feed position.
    const int64_t input = multiplyDivide(frame, a_, b_);
    if (input == INT64_MAX) return false;
    position_ = frame;
    phase_ = multiplyModulo(frame, a_, b_);
    have0_ = have1_ = false;
    ended_ = false;
    return feed_.seek(input);
}

int32_t UpsamplingStage::read(int32_t* out, int32_t frames) {
    // For 16-bit-scale samples, |k * (x1 - x0)| + |x0 * b| stays below b * 98303, and that fits in
    // int32 only up to b = 21845.
    if (b_ > 21845) return readWith<int64_t>(out, frames);
    return readWith<int32_t>(out, frames);
}

template <class Prod>
int32_t UpsamplingStage::readWith(int32_t* out, int32_t frames) {
    const int ch = channels();
    const int64_t total = length();
    const bool doubling = a_ == 1 && b_ == 2;
    const Prod b = static_cast<Prod>(b_);
    int32_t produced = 0;
    while (produced < frames && !ended_ && position_ < total) {
        // This hint is the number of input frames the remaining outputs still span, plus 2 for the
        // neighbours. For example, 100 outputs left at a = 2 and b = 3 gives 68.
        int64_t hint = (static_cast<int64_t>(frames - produced) * a_) / b_ + 2;
        if (!have0_) {
            const int32_t* f = feed_.next(hint);
            if (!f) {
                ended_ = true;
                break;
            }
            std::copy(f, f + ch, x0_.begin());
            have0_ = true;
        }
        int32_t* o = out + static_cast<size_t>(produced) * ch;
        // At phase 0 the output falls exactly on x0, so x1 is never fetched. This lets the final
        // output, which sits on the last input frame, finish without asking the feed for one more
        // frame.
        if (phase_ == 0) {
            std::copy(x0_.begin(), x0_.end(), o);
        } else {
            if (!have1_) {
                const int32_t* f = feed_.next(hint);
                if (!f) {
                    ended_ = true;
                    break;
                }
                std::copy(f, f + ch, x1_.begin());
                have1_ = true;
            }
            const Prod k = static_cast<Prod>(phase_);
            for (int c = 0; c < ch; ++c) {
                Prod x0 = x0_[static_cast<size_t>(c)];
                Prod x1 = x1_[static_cast<size_t>(c)];
                // With x0 = 100, x1 = 400, k = 1 and b = 3, the output is (300 + 300) / 3 = 200.
                // The shift floors, while the division truncates toward zero.
                o[c] = doubling ? static_cast<int32_t>((x0 + x1) >> 1) : static_cast<int32_t>((k * (x1 - x0) + x0 * b) / b);
            }
        }
        ++produced;
        ++position_;
        // a < b (the chain upsamples only), so an output passes at most one input frame,
        // and x0 is always loaded here.
        phase_ += a_;
        // When the phase wraps, the next output is based one input frame later. A loaded x1
        // becomes x0 by a swap; otherwise x0 is marked for reloading from the feed.
        if (phase_ >= b_) {
            phase_ -= b_;
            if (have1_) {
                x0_.swap(x1_);
                have1_ = false;
            } else {
                have0_ = false;
            }
        }
    }
    return produced;
}

}  // namespace kalderin
