// Inverted chords: the bass note of a chord when it is a chord tone other than the root
// and holds most of the chord's bass energy.
#pragma once

#include <array>

#include "extended/ChordVocabulary.h"

namespace kalderin::extended {

// The pitch class of the bass note: the strongest bass pitch class when it is the third,
// the fifth or the seventh of `chord` and carries at least `dominance` of `bassEnergy`;
// otherwise the root (-1 for no chord).
int bassOfChord(const ChordState& chord, const std::array<double, 12>& bassEnergy, double dominance);

}  // namespace kalderin::extended
