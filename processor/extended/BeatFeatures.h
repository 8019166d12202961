// What the chord decoder sees of one beat: the treble chroma, the bass distribution
// and the loudness, taken from that beat's note energies.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "harmony/NoteSpectrum.h"

namespace kalderin::extended {

// Pitch index 0 is A#0, so its pitch class counted from C is 10.
inline int pitchClassOfIndex(int pitchIndex) { return (pitchIndex + 10) % 12; }

// Notes below this pitch index (A2 and lower) make the bass distribution.
inline constexpr int kBassBelow = 24;

struct BeatFeatures {
    std::array<double, 12> energy{};      // summed note energies per pitch class
    std::array<double, 12> chroma{};      // square root of `energy`, scaled to unit length
    std::array<double, 12> bassEnergy{};  // summed energies of the bass notes per pitch class
    std::array<double, 12> bass{};        // `bassEnergy` scaled to sum 1 (all zero without bass)
    double level = 0.0;                   // square root of the total energy
};

BeatFeatures beatFeatures(const std::array<double, NoteSpectrum::kBins>& noteEnergies);

// The summed energies of the notes above the bass, per pitch class.
std::array<double, 12> trebleEnergy(const BeatFeatures& beat);

// Features of ticks 0..tickCount-1; ticks past the spectrum's frames are silent.
std::vector<BeatFeatures> beatFeatures(const NoteSpectrum& spectra, std::size_t tickCount);

}  // namespace kalderin::extended
