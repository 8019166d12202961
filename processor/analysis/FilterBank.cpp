#include "analysis/FilterBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kalderin {

namespace {
// Samples pushed between two moves of the history back to its start.
constexpr size_t kHistoryRoom = 4096;
}  // namespace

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
    bank_.assign(groups_, Group{});
    for (size_t i = 0; i < n; ++i) {
        Group& g = bank_[i / kWidth];
        const size_t lane = i % kWidth;
        for (int k = 0; k < 5; ++k) {
            const SlidingDftFilter::Section s = filters_[i].section(k);
            g.pr[k][lane] = s.pr;
            g.pi[k][lane] = s.pi;
            g.cr[k][lane] = s.cr;
            g.ci[k][lane] = s.ci;
            g.dr[k][lane] = s.dr;
            g.di[k][lane] = s.di;
        }
    }
    leaving_.assign(groups_ * kWidth, 0.0f);

    leavingBack_.assign(n, 0);
    delay_.assign(n, 0);
    keep_ = 1;
    for (size_t i = 0; i < n; ++i) {
        leavingBack_[i] = static_cast<size_t>(filters_[i].windowN()) + 1;
        keep_ = std::max(keep_, leavingBack_[i]);
        delay_[i] = maxHalf_ - filters_[i].half();
    }
    // Zeros before the first sample, as in a filter's own input ring.
    history_.assign(keep_ + kHistoryRoom, 0.0f);
    next_ = keep_;
    rows_ = static_cast<size_t>(maxHalf_) + 1;
    outputs_.assign(rows_ * 2 * groups_, Lanes{});
    row_ = 0;

    lowestHz_ = lowestHz;
    inverseLowestHz_ = lowestHz != 0.0 ? 1.0 / lowestHz : 0.0;
    logStep_ = stepSemitones * std::log(2.0) / 12.0;
    inverseLogStep_ = logStep_ != 0.0 ? 1.0 / logStep_ : 0.0;
}

void FilterBank::push(float x) {
    const size_t n = static_cast<size_t>(count_);
    if (next_ == history_.size()) {
        std::copy(history_.end() - static_cast<std::ptrdiff_t>(keep_), history_.end(), history_.begin());
        next_ = keep_;
    }
    history_[next_] = x;
    const float* newest = history_.data() + next_;
    ++next_;
    float* leaving = leaving_.data();
    for (size_t i = 0; i < n; ++i) leaving[i] = newest[-static_cast<std::ptrdiff_t>(leavingBack_[i])];

    // y[k] = p[k] y[k] + c[k] x + d[k] x_old and the output, the sum of the five y[k],
    // for all bins, in the same order of single-precision operations as the single filter.
    row_ = row_ + 1 == rows_ ? 0 : row_ + 1;
    Lanes* outRe = outputs_.data() + row_ * 2 * groups_;
    Lanes* outIm = outRe + groups_;
    const Lanes xs = {x, x, x, x};
    for (size_t gi = 0; gi < groups_; ++gi) {
        Group& g = bank_[gi];
        Lanes old;
        std::memcpy(&old, leaving + kWidth * gi, sizeof old);
        Lanes sumRe = {0.0f, 0.0f, 0.0f, 0.0f}, sumIm = {0.0f, 0.0f, 0.0f, 0.0f};
#pragma GCC unroll 5
        for (size_t k = 0; k < 5; ++k) {
            const Lanes yr = g.yr[k], yi = g.yi[k];
            const Lanes nr = g.pr[k] * yr - g.pi[k] * yi + g.cr[k] * xs + g.dr[k] * old;
            const Lanes ni = g.pr[k] * yi + g.pi[k] * yr + g.ci[k] * xs + g.di[k] * old;
            g.yr[k] = nr;
            g.yi[k] = ni;
            sumRe += nr;
            sumIm += ni;
        }
        outRe[gi] = sumRe;
        outIm[gi] = sumIm;
    }
}

}  // namespace kalderin
