/*
 * Finds candidate beat periods in an onset curve. The curve is zero-padded to a power of two and
 * transformed once; each bin in the lag range sums the power of its harmonics, and the local
 * maxima of that sum, refined by a parabola, become candidates. chooseBeatCandidate picks one by
 * value, and candidateSeconds turns its bin back into a period.
 */
#include "analysis/BeatPeriod.h"

#include <algorithm>
#include <cmath>

#include "analysis/RealFft.h"

namespace kalderin {

BeatLagRange beatLagRange(double hop) {
    BeatLagRange lags;
    // 4410 and 22050 samples are 0.2 s and 1 s at 22050 Hz; with a hop of 100 this truncates to
    // lags 44 and 220.
    lags.minLag = static_cast<int>(4410000 / (hop * 1000));
    lags.maxLag = static_cast<int>(2.205e7 / (hop * 1000));
    return lags;
}

PeriodSpectrum findPeriodCandidates(const std::vector<float>& onset, const BeatLagRange& lags) {
    PeriodSpectrum result;
    const size_t len = onset.size();
    int padded = 4;
    // Curves of 4 samples or fewer keep length 4; longer ones double to the first power of two at
    // least as long, e.g. 1000 gives 1024.
    if (len >= 5)
        while (static_cast<size_t>(padded) < len) padded *= 2;
    result.paddedLength = padded;
    if (lags.minLag <= 0 || lags.maxLag <= 0) return result;

    // Lag L matches bin padded / L, so the longest lag gives the lowest bin; e.g. 1024 with lags
    // 44..220 gives bins 4..23.
    const int kLow = padded / lags.maxLag;
    const int kHigh = padded / lags.minLag;
    // Harmonics per bin, so that the highest one stays below the Nyquist bin.
    const int harmonics = ((padded + 1) / 2 - 1) / (kHigh + 1);
    // At least three bins are needed so a peak can have a neighbour on each side.
    if (harmonics <= 0 || kHigh - kLow + 1 < 3) return result;

    // One transform of the whole curve: made here and freed with it, not kept for later.
    RealFft fft(padded);
    double* in = fft.input();
    std::copy(onset.begin(), onset.end(), in);
    std::fill(in + len, in + padded, 0.0);
    fft.execute();
    const std::complex<double>* x = fft.output();

    std::vector<double> v(static_cast<size_t>(kHigh - kLow + 1));
    for (int k = kLow; k <= kHigh; ++k) {
        double power = 0.0;
        for (int j = 1; j <= harmonics; ++j) {
            const std::complex<double>& bin = x[static_cast<size_t>(j) * k];
            power += bin.real() * bin.real() + bin.imag() * bin.imag();
        }
        // Adding 1 keeps every value at least 1 even for a bin with no power.
        v[static_cast<size_t>(k - kLow)] = std::sqrt(1.0 + power);
    }

    const double vmin = *std::min_element(v.begin(), v.end());
    for (size_t t = 1; t + 1 < v.size(); ++t) {
        double a = v[t - 1], b = v[t], c = v[t + 1];
        // Both bins of a two-bin flat top pass; their parabolas give the same refined position, so
        // one peak yields two equal candidates.
        if (!((a < b && b >= c) || (a <= b && b > c))) continue;
        // Vertex offset of the parabola through the three values; for every accepted peak a + c <
        // 2b, so the denominator is negative and never zero.
        double d = 0.5 * (a - c) / (a - 2 * b + c);
        PeriodCandidate candidate;
        candidate.position = static_cast<double>(kLow + static_cast<int>(t)) + d;
        // Height of the parabola at its vertex above the range's minimum; e.g. 1, 5, 5 gives d =
        // 0.5 and height 5.5 before vmin is subtracted.
        candidate.value = a * d * (d - 1) / 2 - b * (d + 1) * (d - 1) + c * d * (d + 1) / 2 - vmin;
        result.candidates.push_back(candidate);
    }
    return result;
}

int chooseBeatCandidate(const std::vector<double>& values) {
    if (values.empty()) return -1;
    int best = 0;
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] > values[static_cast<size_t>(best)]) best = static_cast<int>(i);
    const double bestValue = values[static_cast<size_t>(best)];
    // With a best of 0 the 80% test would accept any value, so the first maximum is kept.
    if (bestValue == 0.0) return best;
    // Prefer the fastest tempo that comes close to the strongest one.
    for (size_t i = values.size(); i-- > 0;)
        if (values[i] >= 0.8 * bestValue) return static_cast<int>(i);
    return best;
}

double candidateSeconds(const PeriodSpectrum& spectrum, const PeriodCandidate& candidate, double hop) {
    // Bin position k repeats every paddedLength / k hops; e.g. 1024 / 8.0 * 100 / 22050 is about
    // 0.58 s.
    return spectrum.paddedLength / candidate.position * hop / 22050;
}

}  // namespace kalderin
