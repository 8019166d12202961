// Harmonic unmixing: removes the energy that the upper partials of lower notes
// leave on the 100 pitch-index bins, by a bounded least-squares fit of a fixed
// partial pattern.
#pragma once

#include <array>

namespace kalderin {

using PitchEnergies = std::array<double, 100>;

// Offsets (semitones) and energy ratios of the modelled partials. Partials that
// would lie above pitch index 99 are not part of the model.
inline constexpr int kPartialOffsets[4] = {0, 12, 19, 24};
inline constexpr double kPartialRatios[4] = {1.0, 0.5625, 0.25, 0.0625};

// Sum of the squared partial ratios of the partials that exist for pitch p.
double partialPowerSum(int p);
// Overlap of the partial patterns of pitches p and k: the sum of R[d]*R[d'] over
// the partial pairs with p + d == k + d' <= 99 (p != k, both in 0..99).
double partialOverlap(int p, int k);
// The starting estimate of pitch p's own energy, which is also its upper bound.
PitchEnergies unmixingStartEstimate(const PitchEnergies& energies);
// The note energies that explain `energies` under the partial model: ten
// Gauss-Seidel sweeps on the normal equations, clamped to [0, start estimate].
PitchEnergies unmixHarmonics(const PitchEnergies& energies);

}  // namespace kalderin
