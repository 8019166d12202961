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

    // Pushes one sample through every filter and into the delay rings.
    void push(float x) {
        const size_t n = filters_.size();
        for (size_t i = 0; i < n; ++i) {
            SlidingDftFilter& f = filters_[i];
            f.push(x);
            float* slot = &delay_[2 * (ringOffset_[i] + ringPos_[i])];
            slot[0] = f.re();
            slot[1] = f.im();
            if (++ringPos_[i] == ringLength_[i]) ringPos_[i] = 0;
        }
    }

    int count() const { return static_cast<int>(filters_.size()); }
    // Largest delay from the newest sample to a window centre.
    int maxHalf() const { return maxHalf_; }
    double frequency(int bin) const { return frequencies_[static_cast<size_t>(bin)]; }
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
    size_t slotOf(int bin) const {
        size_t i = static_cast<size_t>(bin);
        return ringOffset_[i] + ringPos_[i];
    }

    std::vector<SlidingDftFilter> filters_;
    std::vector<double> frequencies_;
    int maxHalf_ = 0;
    // All delay rings in one array of (re, im) pairs; ring i starts at ringOffset_[i].
    std::vector<float> delay_;
    std::vector<size_t> ringOffset_;
    std::vector<size_t> ringLength_;
    std::vector<size_t> ringPos_;
    double lowestHz_ = 0.0, inverseLowestHz_ = 0.0;
    double logStep_ = 0.0, inverseLogStep_ = 0.0;
};

}  // namespace kalderin
