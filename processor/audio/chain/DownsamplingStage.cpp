// Box-average downsampling. With the rates reduced to a (source) and b (output), each
// input sample covers a width b and each output a width a; an output is the
// overlap-weighted sum of its inputs divided by a, truncating. Products are 32-bit
// while a is at most 65536 (they cannot overflow then) and 64-bit beyond.
#include "audio/chain/DownsamplingStage.h"

namespace kalderin {

DownsamplingStage::DownsamplingStage(std::unique_ptr<ChainStage> input, uint32_t sourceRate, uint32_t outputRate)
    : ChainStage(input->channels()), feed_(std::move(input)) {
    uint64_t g = rateGcd(sourceRate, outputRate);
    a_ = static_cast<int64_t>(sourceRate / g);
    b_ = static_cast<int64_t>(outputRate / g);
    current_.assign(static_cast<size_t>(channels()), 0);
}

int64_t DownsamplingStage::length() {
    int64_t n = feed_.input().length();
    if (n <= 0) return 0;
    return multiplyDivide(n - 1, b_, a_) + 1;
}

bool DownsamplingStage::seek(int64_t frame) {
    if (frame < 0) return false;
    const int64_t input = multiplyDivide(frame, a_, b_);
    const int64_t rem = multiplyModulo(frame, a_, b_);
    if (input == INT64_MAX) return false;
    position_ = frame;
    ended_ = false;
    currentLeft_ = 0;
    firstWeight_ = rem != 0 ? b_ - rem : 0;
    return feed_.seek(input);
}

int32_t DownsamplingStage::read(int32_t* out, int32_t frames) {
    if (a_ > 65536) return readWith<int64_t>(out, frames);
    return readWith<int32_t>(out, frames);
}

template <class Acc>
int32_t DownsamplingStage::readWith(int32_t* out, int32_t frames) {
    const int ch = channels();
    const int64_t total = length();
    int32_t produced = 0;
    while (produced < frames && !ended_ && position_ < total) {
        Acc sums[16] = {};
        Acc* acc = sums;
        std::vector<Acc> wide;
        if (ch > 16) {
            wide.assign(static_cast<size_t>(ch), 0);
            acc = wide.data();
        }
        int64_t need = a_;
        while (need > 0) {
            if (currentLeft_ == 0 && firstWeight_ == 0 && need >= b_) {
                // Input frames that lie wholly inside this output: weight b each.
                int32_t available = 0;
                const int32_t* f = feed_.peek((static_cast<int64_t>(frames - produced) * a_) / b_ + 2, available);
                if (available == 0) {
                    ended_ = true;
                    break;
                }
                int32_t n = static_cast<int32_t>(std::min<int64_t>(available, need / b_));
                const Acc w = static_cast<Acc>(b_);
                if (ch == 1) {
                    Acc s = 0;
                    for (int32_t i = 0; i < n; ++i) s += static_cast<Acc>(f[i]) * w;
                    acc[0] += s;
                } else {
                    for (int32_t i = 0; i < n; ++i, f += ch)
                        for (int c = 0; c < ch; ++c) acc[c] += static_cast<Acc>(f[c]) * w;
                }
                feed_.consume(n);
                need -= static_cast<int64_t>(n) * b_;
                continue;
            }
            if (currentLeft_ == 0) {
                int64_t hint = (static_cast<int64_t>(frames - produced) * a_) / b_ + 2;
                const int32_t* f = feed_.next(hint);
                if (!f) {
                    ended_ = true;
                    break;
                }
                std::copy(f, f + ch, current_.begin());
                currentLeft_ = firstWeight_ != 0 ? firstWeight_ : b_;
                firstWeight_ = 0;
            }
            int64_t take = std::min(need, currentLeft_);
            Acc w = static_cast<Acc>(take);
            for (int c = 0; c < ch; ++c) acc[c] += static_cast<Acc>(current_[static_cast<size_t>(c)]) * w;
            need -= take;
            currentLeft_ -= take;
        }
        // An output whose interval runs past the last input keeps the part it has.
        if (need == a_) break;
        int32_t* o = out + static_cast<size_t>(produced) * ch;
        for (int c = 0; c < ch; ++c) o[c] = static_cast<int32_t>(acc[c] / static_cast<Acc>(a_));
        ++produced;
        ++position_;
    }
    return produced;
}

}  // namespace kalderin
