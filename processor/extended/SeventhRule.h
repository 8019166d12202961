// The second stage of seventh recognition: a decoded chord gets its seventh only when
// the amplitude of that tone (square root of its summed energy), against the mean
// amplitude of the triad's tones, says it is played.
#pragma once

#include <array>

#include "extended/ChordVocabulary.h"

namespace kalderin::extended {

// The triad of `decoded` with the seventh whose amplitude ratio reaches `threshold`:
// minor takes a minor seventh; major takes the stronger of the minor seventh (7) and
// the major seventh (maj7). `energy` is summed over the chord's beats, per pitch class from C.
ChordState withSeventhByEnergy(const ChordState& decoded, const std::array<double, 12>& energy, double threshold);

// As above with a threshold of its own for the major seventh, which the neighbour
// subtraction of the bar stage's spectra lowers where it lies a semitone below the root.
// A major chord takes the seventh that passes its threshold by the larger factor.
ChordState withSeventhByEnergy(const ChordState& decoded, const std::array<double, 12>& energy, double threshold,
                               double majorSeventhThreshold);

}  // namespace kalderin::extended
