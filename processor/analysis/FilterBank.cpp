#include "analysis/FilterBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kalderin {

void FilterBank::design(double sampleRate, int count, double lowestHz, double stepSemitones, double q) {
    const double pi = 3.14159265358979323846;
    count_ = std::max(count, 0);
    const size_t n = static_cast<size_t>(count_);
    filters_.assign(n, SlidingDftFilter{});
    frequencies_.assign(n, 0.0);
    maxHalf_ = 0;
    for (size_t i = 0; i < n; ++i) {
        double f = lowestHz * std::pow(2.0, static_cast<double>(i) * stepSemitones / 12.0);
        frequencies_[i] = f;
        filters_[i].design(2.0 * pi * f / sampleRate, q, 0.00001);
        maxHalf_ = std::max(maxHalf_, filters_[i].half());
    }

    groups_ = (n + kWidth - 1) / kWidth;
    for (auto* v : {&pr_, &pi_, &cr_, &ci_, &dr_, &di_, &yr_, &yi_}) v->assign(5 * groups_, Lanes{});
    leaving_.assign(groups_, Lanes{});
    outRe_.assign(groups_, Lanes{});
    outIm_.assign(groups_, Lanes{});
    for (size_t i = 0; i < n; ++i) {
        const size_t g = i / kWidth, lane = i % kWidth;
        for (int k = 0; k < 5; ++k) {
            const SlidingDftFilter::Section s = filters_[i].section(k);
            const size_t at = static_cast<size_t>(k) * groups_ + g;
            pr_[at][lane] = s.pr;
            pi_[at][lane] = s.pi;
            cr_[at][lane] = s.cr;
            ci_[at][lane] = s.ci;
            dr_[at][lane] = s.dr;
            di_[at][lane] = s.di;
        }
    }

    inputOffset_.assign(n, 0);
    inputLength_.assign(n, 0);
    inputPos_.assign(n, 0);
    delayOffset_.assign(n, 0);
    delayLength_.assign(n, 0);
    delayPos_.assign(n, 0);
    size_t inputTotal = 0, delayTotal = 0;
    for (size_t i = 0; i < n; ++i) {
        inputOffset_[i] = inputTotal;
        inputLength_[i] = static_cast<size_t>(filters_[i].windowN()) + 2;
        inputTotal += inputLength_[i];
        delayOffset_[i] = delayTotal;
        delayLength_[i] = static_cast<size_t>(maxHalf_ - filters_[i].half()) + 1;
        delayTotal += delayLength_[i];
    }
    input_.assign(inputTotal, 0.0f);
    delay_.assign(2 * delayTotal, 0.0f);

    lowestHz_ = lowestHz;
    inverseLowestHz_ = lowestHz != 0.0 ? 1.0 / lowestHz : 0.0;
    logStep_ = stepSemitones * std::log(2.0) / 12.0;
    inverseLogStep_ = logStep_ != 0.0 ? 1.0 / logStep_ : 0.0;
}

void FilterBank::push(float x) {
    const size_t n = static_cast<size_t>(count_);
    // Each bin's input ring: store x, step on, and fetch the sample N+1 pushes back.
    for (size_t i = 0; i < n; ++i) {
        float* ring = input_.data() + inputOffset_[i];
        size_t pos = inputPos_[i];
        ring[pos] = x;
        pos = pos + 1 == inputLength_[i] ? 0 : pos + 1;
        inputPos_[i] = pos;
        leaving_[i / kWidth][i % kWidth] = ring[pos];
    }

    // y[k] = p[k] y[k] + c[k] x + d[k] x_old for all bins, in the same order of
    // single-precision operations as the single filter.
    const Lanes xs = {x, x, x, x};
    const size_t groups = groups_;
    for (size_t k = 0; k < 5; ++k) {
        const size_t base = k * groups;
        for (size_t g = 0; g < groups; ++g) {
            const size_t at = base + g;
            const Lanes yr = yr_[at], yi = yi_[at], old = leaving_[g];
            yr_[at] = pr_[at] * yr - pi_[at] * yi + cr_[at] * xs + dr_[at] * old;
            yi_[at] = pr_[at] * yi + pi_[at] * yr + ci_[at] * xs + di_[at] * old;
        }
    }
    for (size_t g = 0; g < groups; ++g) {
        Lanes sumRe = {0.0f, 0.0f, 0.0f, 0.0f}, sumIm = {0.0f, 0.0f, 0.0f, 0.0f};
        for (size_t k = 0; k < 5; ++k) {
            sumRe += yr_[k * groups + g];
            sumIm += yi_[k * groups + g];
        }
        outRe_[g] = sumRe;
        outIm_[g] = sumIm;
    }

    // Into the delay rings, so that every bin is read at the same window centre.
    for (size_t i = 0; i < n; ++i) {
        float* slot = &delay_[2 * (delayOffset_[i] + delayPos_[i])];
        slot[0] = outRe_[i / kWidth][i % kWidth];
        slot[1] = outIm_[i / kWidth][i % kWidth];
        if (++delayPos_[i] == delayLength_[i]) delayPos_[i] = 0;
    }
}

}  // namespace kalderin
