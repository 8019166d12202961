// A bank of constant-Q sliding-DFT resonators whose outputs are delayed so that
// every bin reports the window centred on the same sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/SlidingDftFilter.h"

namespace kalderin {

class FilterBank {
public:
    // Bins at lowestHz * 2^(i * stepSemitones / 12), i = 0..count-1, each designed
    // with the given q and a tiny damping that keeps the recursion stable.
    void design(double sampleRate, int count, double lowestHz, double stepSemitones, double q);

    // Pushes one sample through every filter and into the delay rings. Each filter's
    // arithmetic is exactly that of SlidingDftFilter::push, done four bins at a time.
    void push(float x);

    int count() const { return count_; }
    // Largest delay from the newest sample to a window centre.
    int maxHalf() const { return maxHalf_; }
    double frequency(int bin) const { return frequencies_[static_cast<size_t>(bin)]; }
    // The design of one bin (its state is not advanced by push).
    const SlidingDftFilter& filter(int bin) const { return filters_[static_cast<size_t>(bin)]; }

    // Bin output centred maxHalf samples before the newest sample.
    float re(int bin) const { return outputOf(bin)[0]; }
    float im(int bin) const { return outputOf(bin)[groups_ * kWidth]; }

    double lowestHz() const { return lowestHz_; }
    double inverseLowestHz() const { return inverseLowestHz_; }
    // The step in semitones times ln2/12 (the log-frequency step per bin) and its reciprocal.
    double logStep() const { return logStep_; }
    double inverseLogStep() const { return inverseLogStep_; }

private:
    static constexpr size_t kWidth = 8;  // bins side by side
    // Per group of eight bins, per section k: the coefficients pr, pi, cr, ci, dr, di and
    // the states yr, yi, each eight floats; the sections of a group lie together.
    static constexpr size_t kGroupFloats = 8 * 5 * kWidth;

    // Where bin's output of maxHalf - half pushes ago lies: its re; its im lies a row-half on.
    const float* outputOf(int bin) const {
        const size_t i = static_cast<size_t>(bin);
        const size_t row = (row_ + rows_ - static_cast<size_t>(delay_[i])) % rows_;
        return outputs_.data() + row * 2 * groups_ * kWidth + i;
    }

    std::vector<SlidingDftFilter> filters_;
    std::vector<double> frequencies_;
    int count_ = 0;
    int maxHalf_ = 0;

    size_t groups_ = 0;  // bins in groups of eight, the last one zero-padded
    std::vector<float> bank_;     // kGroupFloats per group
    bool avx_ = false;            // run the groups with AVX
    std::vector<float> leaving_;  // per bin: the sample leaving its window
    // The samples pushed so far (the last few thousand), newest at history_[next_ - 1]:
    // the sample leaving bin i's window lies windowN_i + 1 back.
    std::vector<float> history_;
    size_t next_ = 0;
    size_t keep_ = 0;  // samples kept when the history is moved back to its start
    std::vector<size_t> leavingBack_;
    // The outputs of the last maxHalf + 1 pushes, one row per push: the re parts of
    // every group, then the im parts. Bin i is read maxHalf - half_i rows back.
    std::vector<float> outputs_;
    size_t rows_ = 1;
    size_t row_ = 0;  // the row of the newest push
    std::vector<int> delay_;

    double lowestHz_ = 0.0, inverseLowestHz_ = 0.0;
    double logStep_ = 0.0, inverseLogStep_ = 0.0;
};

}  // namespace kalderin
