// The per-beat notes the seventh test looks at: the bar stage's spectra with what a
// lower note's twelfth may leave on a seventh taken out.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "extended/BeatFeatures.h"
#include "harmony/NoteSpectrum.h"

namespace kalderin::extended {

// The twelfth (third partial) of a chord's third is its major seventh over a major triad
// and its minor seventh over a minor one. Instruments such as organs and strings sound it
// louder than the transcription's harmonic model removes, so each note here loses
// `twelfthShare` of the amplitude of the note 19 semitones below it (down to zero).
std::array<double, NoteSpectrum::kBins> withoutTwelfths(const std::array<double, NoteSpectrum::kBins>& energies,
                                                        double twelfthShare);

// Beat features of ticks 0..tickCount-1 of `spectra` after withoutTwelfths.
std::vector<BeatFeatures> seventhEvidence(const NoteSpectrum& spectra, std::size_t tickCount, double twelfthShare);

}  // namespace kalderin::extended
