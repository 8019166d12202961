/*
 * Builds a reference onset curve by brute force. Frames of 512 samples, spaced 44 samples apart,
 * have their mean removed and are windowed and transformed. Each bin's magnitude is smoothed by
 * its own filter. A 9-tap weighted difference over the bin's last nine smoothed values measures
 * how much it rises. Positive rises, each divided by its bin number, are summed, and the sum
 * passes through one more filter. The first 64 frames only prime the filters and histories; after
 * that, each frame adds one value to the result.
 */
#include "tests/analysis/PlainOnsetCurve.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "analysis/RealFft.h"
#include "analysis/SlidingDftFilter.h"

namespace plainforms {

std::vector<float> onsetCurve(kalderin::SampleStream& source, int32_t start, int32_t length) {
    // Frame k is centred on sample start + k*44, so output value m comes from the frame centred on
    // start + (m + 64) * 44.
    constexpr int n = 512, hop = 44, bins = 139, warmUp = 64;
    constexpr double pi = 3.14159265358979323846;
    const double weights[9] = {0.02924650959416083,  -0.1952474466366462, 0.2559768214711681,
                               0.2219372803708812,   0.0,                 -0.2219372803708812,
                               -0.2559768214711681, 0.1952474466366462,  -0.02924650959416083};
    std::vector<kalderin::SlidingDftFilter> band(bins);
    for (auto& f : band) f.design(0.0, hop * 209.22989399999997 / 22050, 0.00001);
    kalderin::SlidingDftFilter final;
    final.design(0.0, hop * 41.908810599999995 / 22050, 0.00001);
    // Each history starts as nine zeros, so the first eight frames take their differences against
    // silence.
    std::vector<std::deque<double>> history(bins, std::deque<double>(9, 0.0));  // newest first
    kalderin::RealFft fft(n);

    std::vector<float> onset;
    // A negative length counts as zero. With length 0, total is 2816 and k runs 0..63, all
    // warm-up, so the result is empty; with length 100, k runs to 66 and three values are kept.
    const int64_t total = static_cast<int64_t>(std::max(length, 0)) + int64_t{warmUp} * hop;
    for (int64_t k = 0; k * hop < total; ++k) {
        std::vector<int32_t> frame(n);
        int64_t sum = 0;
        for (int i = 0; i < n; ++i) {
            frame[static_cast<size_t>(i)] = source.sample_at(static_cast<int32_t>(start + k * hop - n / 2 + i));
            sum += frame[static_cast<size_t>(i)];
        }
        const double mean = static_cast<double>(sum) / n;
        for (int i = 0; i < n; ++i) {
            const double n1 = n - 1;
            // At i = 0 and i = 511 the bracket is 0.84 - 1 + 0.16 = 0, and near the centre it is
            // close to 2, so the frame edges fade out.
            const double w = (0.84 - std::cos(2.0 * pi * i / n1) + 0.16 * std::cos(4.0 * pi * i / n1)) * 1.1904761904761905;
            fft.input()[i] = (frame[static_cast<size_t>(i)] - mean) * w;
        }
        fft.execute();
        double rises = 0.0;
        // Bin 0 is skipped; bins 1 to 138 each feed their own filter and history.
        for (int i = 1; i < bins; ++i) {
            const double re = fft.output()[i].real(), im = fft.output()[i].imag();
            band[static_cast<size_t>(i)].push(static_cast<float>(std::sqrt(re * re + im * im)));
            auto& h = history[static_cast<size_t>(i)];
            h.pop_back();
            h.push_front(band[static_cast<size_t>(i)].re());
            double d = 0.0;
            // The nine weights are antisymmetric around a zero middle, so a history holding one
            // value throughout gives d = 0; only change across the nine frames counts.
            for (int j = 0; j < 9; ++j) d += weights[j] * h[static_cast<size_t>(j)];
            // Only rises add, and each is divided by its bin number, so the same rise adds a
            // quarter as much in bin 4 as in bin 1.
            if (d > 0.0) rises += d / i;
        }
        final.push(static_cast<float>(rises));
        if (k >= warmUp) onset.push_back(final.re());
    }
    return onset;
}

}  // namespace plainforms
