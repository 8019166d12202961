/*
 * Finds, for each of the 100 pitch bins, the note energy that best explains the observed energies
 * when every note spreads over partials at fixed offsets and ratios. The coupling between pitches
 * is built once, on first use, into a shared read-only matrix of normal equations whose rows are
 * scaled so the diagonal is 1. unmixHarmonics first caps each pitch with unmixingStartEstimate,
 * then builds the right-hand side from those caps. It then runs Gauss-Seidel sweeps that start at
 * the caps and are clamped by them.
 */
#include "harmony/HarmonicUnmixing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kalderin {

namespace {

constexpr int kPitches = 100;
constexpr int kTopPitch = kPitches - 1;
constexpr int kSweeps = 10;

// Partial 0 always exists for p in 0..99, so every power sum is at least 1 and the division by it
// is defined; p = 90 has no partial 1, since 90 + 12 = 102.
bool partialExists(int p, int partial) { return p + kPartialOffsets[partial] <= kTopPitch; }

struct Coupling {
    int k;
    double coefficient;  // overlap / power sum of the row
};

// The off-diagonal terms of every row of the normal equations, in increasing k.
struct UnmixingMatrix {
    std::array<std::vector<Coupling>, kPitches> rows;
    std::array<double, kPitches> powerSum{};

    UnmixingMatrix() {
        for (int p = 0; p < kPitches; ++p) {
            powerSum[p] = partialPowerSum(p);
            for (int k = 0; k < kPitches; ++k) {
                if (k == p) continue;
                double overlap = partialOverlap(p, k);
                // Only non-zero couplings are kept, so a sweep touches just the pitches whose
                // partials share a bin; for p = 0 and k = 12 the overlap is 0.5625 + 0.0625 *
                // 0.5625 = 0.59765625.
                if (overlap != 0.0) rows[p].push_back({k, overlap / powerSum[p]});
            }
        }
    }
};

const UnmixingMatrix& unmixingMatrix() {
    static const UnmixingMatrix matrix;
    return matrix;
}

}  // namespace

double partialPowerSum(int p) {
    double sum = 0.0;
    for (int d = 0; d < 4; ++d)
        if (partialExists(p, d)) sum += kPartialRatios[d] * kPartialRatios[d];
    return sum;
}

double partialOverlap(int p, int k) {
    double sum = 0.0;
    for (int d = 0; d < 4; ++d) {
        for (int e = 0; e < 4; ++e) {
            int bin = p + kPartialOffsets[d];
            if (bin == k + kPartialOffsets[e] && bin <= kTopPitch) sum += kPartialRatios[d] * kPartialRatios[e];
        }
    }
    return sum;
}

PitchEnergies unmixingStartEstimate(const PitchEnergies& energies) {
    PitchEnergies estimate{};
    for (int p = 0; p < kPitches; ++p) {
        if (!partialExists(p, 1)) {
            estimate[p] = energies[p];
            continue;
        }
        // A note of amplitude a puts 0.75a, 0.5a and 0.25a on its partials, so each
        // partial that is present caps the amplitude the note can have.
        double a = std::sqrt(energies[p]);
        double smallest = a;
        smallest = std::min(smallest, 0.25 * a + std::sqrt(energies[p + 12]));
        if (partialExists(p, 2)) smallest = std::min(smallest, 0.5 * a + std::sqrt(energies[p + 19]));
        if (partialExists(p, 3)) smallest = std::min(smallest, 0.75 * a + std::sqrt(energies[p + 24]));
        // smallest starts at a, so the estimate never exceeds energies[p].
        estimate[p] = smallest * smallest;
    }
    return estimate;
}

PitchEnergies unmixHarmonics(const PitchEnergies& energies) {
    const UnmixingMatrix& matrix = unmixingMatrix();
    const PitchEnergies bound = unmixingStartEstimate(energies);

    PitchEnergies rhs{};
    for (int p = 0; p < kPitches; ++p) {
        double sum = 0.0;
        for (int d = 0; d < 4; ++d)
            if (partialExists(p, d)) sum += kPartialRatios[d] * bound[p + kPartialOffsets[d]];
        rhs[p] = sum / matrix.powerSum[p];
    }

    PitchEnergies x = bound;
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        for (int p = 0; p < kPitches; ++p) {
            double coupled = 0.0;
            // Entries with k < p have already been updated in this sweep.
            for (const Coupling& c : matrix.rows[p]) coupled += c.coefficient * x[c.k];
            double value = rhs[p] - coupled;
            if (value < 0.0) value = 0.0;
            if (value > bound[p]) value = bound[p];
            x[p] = value;
        }
    }
    return x;
}

}  // namespace kalderin
