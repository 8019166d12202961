/*
 * Runs a bank of sliding-DFT resonators, eight bins side by side. design builds each bin's
 * SlidingDftFilter and packs its five sections' coefficients into interleaved groups. It also
 * sizes the input history and a ring of output rows. push appends the sample to the history and
 * gathers each bin's leaving sample. It then advances the ring and steps every group on the AVX or
 * plain path. re and im read each bin a different number of rows back, so all bins report windows
 * centred on the same sample. design must run before push.
 */
#include "analysis/FilterBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/FilterSection.h"
#include "analysis/WideLanes.h"

// Eight-lane values pass only between inlined helpers here, never across compiled units.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kalderin {

namespace {
// Samples pushed between two moves of the history back to its start.
constexpr size_t kHistoryRoom = 4096;

// y[k] = p[k] y[k] + c[k] x + d[k] x_old and the output, the sum of the five y[k], for
// eight bins at a time, in the same order of single-precision operations as the single
// filter. A group is 5 sections of pr, pi, cr, ci, dr, di, yr, yi (eight floats each).
inline __attribute__((always_inline)) void runGroups(float* bank, size_t groups, const float* leaving, float x,
                                                     float* outRe, float* outIm) {
    const FloatLanes8 xs = {x, x, x, x, x, x, x, x};
    for (size_t gi = 0; gi < groups; ++gi) {
        // Each group spans 5 sections × 8 fields × 8 lanes = 320 floats.
        float* g = bank + gi * 8 * 5 * 8;
        const FloatLanes8 old = loadLanes(leaving + 8 * gi);
        FloatLanes8 sumRe = {}, sumIm = {};
#pragma GCC unroll 5
        for (size_t k = 0; k < 5; ++k) {
            // Section k starts 64 floats in: pr, pi, cr, ci, dr, di, yr, yi, eight lanes each.
            float* s = g + k * 64;
            const FloatLanes8 pr = loadLanes(s), pi = loadLanes(s + 8), cr = loadLanes(s + 16);
            const FloatLanes8 ci = loadLanes(s + 24), dr = loadLanes(s + 32), di = loadLanes(s + 40);
            FloatLanes8 yr = loadLanes(s + 48), yi = loadLanes(s + 56);
            stepFilterSection(pr, pi, cr, ci, dr, di, xs, old, yr, yi);
            storeLanes(s + 48, yr);
            storeLanes(s + 56, yi);
            sumRe += yr;
            sumIm += yi;
        }
        storeLanes(outRe + 8 * gi, sumRe);
        storeLanes(outIm + 8 * gi, sumIm);
    }
}
// The same inlined body is compiled plainly and as the AVX variant; push picks one from avx_.
void runGroupsPlain(float* bank, size_t groups, const float* leaving, float x, float* outRe, float* outIm) {
    runGroups(bank, groups, leaving, x, outRe, outIm);
}
KALDERIN_AVX_VARIANT void runGroupsAvx(float* bank, size_t groups, const float* leaving, float x, float* outRe,
                                       float* outIm) {
    runGroups(bank, groups, leaving, x, outRe, outIm);
}
}  // namespace

void FilterBank::design(double sampleRate, int count, double lowestHz, double stepSemitones, double q) {
    const double pi = 3.14159265358979323846;
    count_ = std::max(count, 0);
    const size_t n = static_cast<size_t>(count_);
    filters_.assign(n, SlidingDftFilter{});
    frequencies_.assign(n, 0.0);
    maxHalf_ = 0;
    for (size_t i = 0; i < n; ++i) {
        // For example, with 27.5 Hz and quarter-semitone steps, bin 48 is 27.5 * 2^1 = 55 Hz.
        double f = lowestHz * std::pow(2.0, static_cast<double>(i) * stepSemitones / 12.0);
        frequencies_[i] = f;
        // The frequency in radians per sample.
        filters_[i].design(2.0 * pi * f / sampleRate, q, 0.00001);
        maxHalf_ = std::max(maxHalf_, filters_[i].half());
    }

    // Rounds up, so 120 bins make 15 groups and 121 make 16.
    groups_ = (n + kWidth - 1) / kWidth;
    // Padding lanes keep zero coefficients, so their outputs stay zero.
    bank_.assign(groups_ * kGroupFloats, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        // Bin i sits in group i/8, lane i%8. For example, bin 10 is group 1, lane 2.
        float* g = bank_.data() + (i / kWidth) * kGroupFloats + i % kWidth;
        for (size_t k = 0; k < 5; ++k) {
            const SlidingDftFilter::Section s = filters_[i].section(static_cast<int>(k));
            // Only the six coefficients are written; the states yr and yi start at the zeros set
            // above.
            float* section = g + k * 8 * kWidth;
            section[0 * kWidth] = s.pr;
            section[1 * kWidth] = s.pi;
            section[2 * kWidth] = s.cr;
            section[3 * kWidth] = s.ci;
            section[4 * kWidth] = s.dr;
            section[5 * kWidth] = s.di;
        }
    }
    avx_ = processorRunsAvx();
    leaving_.assign(groups_ * kWidth, 0.0f);

    leavingBack_.assign(n, 0);
    delay_.assign(n, 0);
    keep_ = 1;
    for (size_t i = 0; i < n; ++i) {
        leavingBack_[i] = static_cast<size_t>(filters_[i].windowN()) + 1;
        keep_ = std::max(keep_, leavingBack_[i]);
        // The bin with the largest half reads the newest row; shorter windows wait longer.
        delay_[i] = maxHalf_ - filters_[i].half();
    }
    // Zeros before the first sample, as in a filter's own input ring.
    history_.assign(keep_ + kHistoryRoom, 0.0f);
    next_ = keep_;
    // maxHalf + 1 rows hold every delay from 0 to maxHalf.
    rows_ = static_cast<size_t>(maxHalf_) + 1;
    outputs_.assign(rows_ * 2 * groups_ * kWidth, 0.0f);
    row_ = 0;

    lowestHz_ = lowestHz;
    inverseLowestHz_ = lowestHz != 0.0 ? 1.0 / lowestHz : 0.0;
    logStep_ = stepSemitones * std::log(2.0) / 12.0;
    inverseLogStep_ = logStep_ != 0.0 ? 1.0 / logStep_ : 0.0;
}

void FilterBank::push(float x) {
    const size_t n = static_cast<size_t>(count_);
    // When the buffer is full, the last keep_ samples move to the front. Every lookup of up to
    // keep_ samples back then stays inside the buffer.
    if (next_ == history_.size()) {
        std::copy(history_.end() - static_cast<std::ptrdiff_t>(keep_), history_.end(), history_.begin());
        next_ = keep_;
    }
    history_[next_] = x;
    const float* newest = history_.data() + next_;
    ++next_;
    float* leaving = leaving_.data();
    // After a move, newest sits at index keep_, so the farthest look-back lands on index 0.
    for (size_t i = 0; i < n; ++i) leaving[i] = newest[-static_cast<std::ptrdiff_t>(leavingBack_[i])];

    // The row advances before writing, so row_ always names the newest push that outputOf counts
    // back from.
    row_ = row_ + 1 == rows_ ? 0 : row_ + 1;
    float* outRe = outputs_.data() + row_ * 2 * groups_ * kWidth;
    float* outIm = outRe + groups_ * kWidth;
    if (avx_)
        runGroupsAvx(bank_.data(), groups_, leaving, x, outRe, outIm);
    else
        runGroupsPlain(bank_.data(), groups_, leaving, x, outRe, outIm);
}

}  // namespace kalderin
