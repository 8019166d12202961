// Recursive Blackman-windowed sliding DFT at one frequency: after each sample its
// output is the windowed DFT of the last N+1 samples, centred N/2 samples back.
// At frequency 0 it is a Blackman-weighted moving average (a smoothing low-pass).
#pragma once

#include <vector>

#include "analysis/FilterSection.h"

namespace kalderin {

class SlidingDftFilter {
public:
    // Computes the coefficients in double precision and stores them as floats.
    void design(double omega, double q, double damping);
    // Pushes one sample and updates the output.
    void push(float x) {
        ring_[pos_] = x;
        pos_ = pos_ + 1 == ringSize_ ? 0 : pos_ + 1;
        float old = ring_[pos_];
        float sumRe = 0.0f, sumIm = 0.0f;
        for (int k = 0; k < 5; ++k) {
            stepFilterSection(pr_[k], pi_[k], cr_[k], ci_[k], dr_[k], di_[k], x, old, yr_[k], yi_[k]);
            sumRe += yr_[k];
            sumIm += yi_[k];
        }
        outRe_ = sumRe;
        outIm_ = sumIm;
    }
    float re() const { return outRe_; }
    float im() const { return outIm_; }
    // Delay from the newest sample to the window centre.
    int half() const { return half_; }
    // Window length minus one (N).
    int windowN() const { return 2 * half_; }

    // The coefficients of section k = -2..2 (index k + 2) as push uses them: pole p,
    // input coefficient c and comb coefficient d, so a bank can run many filters at once.
    struct Section {
        float pr, pi, cr, ci, dr, di;
    };
    Section section(int index) const { return {pr_[index], pi_[index], cr_[index], ci_[index], dr_[index], di_[index]}; }

private:
    int half_ = 1;
    int ringSize_ = 4;
    int pos_ = 0;
    std::vector<float> ring_;
    float pr_[5]{}, pi_[5]{};
    float cr_[5]{}, ci_[5]{};
    float dr_[5]{}, di_[5]{};
    float yr_[5]{}, yi_[5]{};
    float outRe_ = 0.0f, outIm_ = 0.0f;
};

}  // namespace kalderin
