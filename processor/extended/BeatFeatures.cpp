/*
 * Turns one beat's note energies into per-pitch-class energy, unit-length chroma, a bass
 * distribution and a level, and maps a spectrum's frames to one such record per tick.
 */
#include "extended/BeatFeatures.h"

#include <algorithm>
#include <cmath>

namespace kalderin::extended {

BeatFeatures beatFeatures(const std::array<double, NoteSpectrum::kBins>& noteEnergies) {
    BeatFeatures f;
    double total = 0.0, bassTotal = 0.0;
    for (int p = 0; p < NoteSpectrum::kBins; ++p) {
        // Negative energies are clamped, so the square roots below stay defined.
        double e = std::max(noteEnergies[p], 0.0);
        int pc = pitchClassOfIndex(p);
        f.energy[pc] += e;
        total += e;
        if (p < kBassBelow) {
            f.bassEnergy[pc] += e;
            bassTotal += e;
        }
    }
    f.level = std::sqrt(total);
    for (int pc = 0; pc < 12; ++pc) {
        // Each class's root energy is divided by the root of the total, so the squares sum to 1.
        // Example: energies 9 and 16 give level 5 and chroma 0.6 and 0.8.
        f.chroma[pc] = f.level > 0.0 ? std::sqrt(f.energy[pc]) / f.level : 0.0;
        f.bass[pc] = bassTotal > 0.0 ? f.bassEnergy[pc] / bassTotal : 0.0;
    }
    return f;
}

std::array<double, 12> trebleEnergy(const BeatFeatures& beat) {
    std::array<double, 12> treble{};
    // energy already includes the bass notes, so subtracting them leaves the treble; max keeps the
    // result non-negative.
    for (int pc = 0; pc < 12; ++pc) treble[pc] = std::max(beat.energy[pc] - beat.bassEnergy[pc], 0.0);
    return treble;
}

std::vector<BeatFeatures> beatFeatures(const NoteSpectrum& spectra, size_t tickCount) {
    std::vector<BeatFeatures> out(tickCount);
    // Ticks past the last frame keep their default all-zero features.
    for (size_t t = 0; t < tickCount && t < spectra.frames.size(); ++t) out[t] = beatFeatures(spectra.frames[t]);
    return out;
}

}  // namespace kalderin::extended
