/*
 * Prepares per-beat features for the seventh test. From each note bin it removes a share of the
 * amplitude of the bin 19 semitones lower, then turns the cleaned spectra into beat features.
 */
#include "extended/SeventhEvidence.h"

#include <algorithm>
#include <cmath>

namespace kalderin::extended {

namespace {
constexpr int kTwelfth = 19;
}  // namespace

std::array<double, NoteSpectrum::kBins> withoutTwelfths(const std::array<double, NoteSpectrum::kBins>& energies,
                                                        double twelfthShare) {
    std::array<double, NoteSpectrum::kBins> out = energies;
    // A share of zero, below zero or NaN returns the energies untouched.
    if (!(twelfthShare > 0.0)) return out;
    for (int p = kTwelfth; p < NoteSpectrum::kBins; ++p) {
        // Reads the input energies, not out, so a reduced bin does not reduce the bins above it.
        // Example: energy 9 over energy 16 below, with share 0.5, leaves (3 - 2)^2 = 1.
        const double amplitude = std::sqrt(std::max(energies[p], 0.0));
        const double below = std::sqrt(std::max(energies[p - kTwelfth], 0.0));
        const double left = std::max(amplitude - twelfthShare * below, 0.0);
        out[p] = left * left;
    }
    return out;
}

std::vector<BeatFeatures> seventhEvidence(const NoteSpectrum& spectra, std::size_t tickCount, double twelfthShare) {
    // Ticks beyond the available frames keep default-constructed features.
    std::vector<BeatFeatures> out(tickCount);
    for (std::size_t t = 0; t < tickCount && t < spectra.frames.size(); ++t)
        out[t] = beatFeatures(withoutTwelfths(spectra.frames[t], twelfthShare));
    return out;
}

}  // namespace kalderin::extended
