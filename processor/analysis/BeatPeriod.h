// Beat period of an onset curve: harmonic-sum periodicity spectrum, its peaks, and the
// choice of one peak as the beat period.
#pragma once

#include <vector>

namespace kalderin {

// Beat lags searched, in hops: 200 ms to 1 s.
struct BeatLagRange {
    int minLag = 0;
    int maxLag = 0;
};
BeatLagRange beatLagRange(double hop);

// One peak of the periodicity spectrum: its refined bin on the padded transform and
// its height above the spectrum's minimum.
struct PeriodCandidate {
    double position = 0.0;
    double value = 0.0;
};

struct PeriodSpectrum {
    int paddedLength = 0;                     // E, the power of two the curve is padded to
    std::vector<PeriodCandidate> candidates;  // by increasing position
};

// Peaks of the harmonic-sum spectrum over the lag range (none when the curve is too
// short for an interior bin or for one harmonic).
PeriodSpectrum findPeriodCandidates(const std::vector<float>& onset, const BeatLagRange& lags);

// Index of the chosen candidate: the fastest one reaching 80% of the strongest, or the
// strongest when its value is 0; -1 without candidates.
int chooseBeatCandidate(const std::vector<double>& values);

// Period of a candidate in seconds.
double candidateSeconds(const PeriodSpectrum& spectrum, const PeriodCandidate& candidate, double hop);

}  // namespace kalderin
