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
    float re(int bin) const { return delay_[2 * slotOf(bin)]; }
    float im(int bin) const { return delay_[2 * slotOf(bin) + 1]; }

    double lowestHz() const { return lowestHz_; }
    double inverseLowestHz() const { return inverseLowestHz_; }
    // The step in semitones times ln2/12 (the log-frequency step per bin) and its reciprocal.
    double logStep() const { return logStep_; }
    double inverseLogStep() const { return inverseLogStep_; }

private:
    typedef float Lanes __attribute__((vector_size(16)));
    static constexpr size_t kWidth = 4;  // bins per Lanes value

    size_t slotOf(int bin) const {
        size_t i = static_cast<size_t>(bin);
        return delayOffset_[i] + delayPos_[i];
    }

    std::vector<SlidingDftFilter> filters_;
    std::vector<double> frequencies_;
    int count_ = 0;
    int maxHalf_ = 0;

    // Running state, bins in groups of four (zero-padded). Section k of group g is at
    // index k * groups_ + g of the coefficient and state arrays.
    size_t groups_ = 0;
    std::vector<Lanes> pr_, pi_, cr_, ci_, dr_, di_, yr_, yi_;
    std::vector<Lanes> leaving_;  // per group: the sample leaving each bin's window
    std::vector<Lanes> outRe_, outIm_;
    // Input rings of N+2 samples, one per bin, in one array.
    std::vector<float> input_;
    std::vector<size_t> inputOffset_, inputLength_, inputPos_;
    // Delay rings of (maxHalf - half + 1) outputs as (re, im) pairs, one per bin, in one array.
    std::vector<float> delay_;
    std::vector<size_t> delayOffset_, delayLength_, delayPos_;

    double lowestHz_ = 0.0, inverseLowestHz_ = 0.0;
    double logStep_ = 0.0, inverseLogStep_ = 0.0;
};

}  // namespace kalderin
