// Log-scores of every chord state on every beat: template fit of the treble chroma,
// bass support of the root, and how well the chord fits the likely keys.
#pragma once

#include <vector>

#include "extended/BeatFeatures.h"
#include "extended/ChordVocabulary.h"
#include "extended/DecoderParameters.h"
#include "extended/KeyPosterior.h"

namespace kalderin::extended {

// Scores indexed [beat][state]; higher is more likely.
using ScoreMatrix = std::vector<std::vector<double>>;

// Score of one chord on one beat (not for the no-chord state).
double chordScore(const BeatFeatures& beat, const ChordState& chord, const std::array<double, 12>& chordTemplate,
                  double keySupport, const DecoderParameters& parameters);

// The fixed score of the no-chord state.
double noChordScore(const DecoderParameters& parameters);

// Beats whose level is not above `fraction` of the loudest beat's.
std::vector<bool> silentBeats(const std::vector<BeatFeatures>& beats, double fraction);

// All states on all beats. Beats below the silent fraction of the loudest beat allow no
// chord only when they make a run of at least `silentRun` beats; shorter runs score all
// states alike.
ScoreMatrix emissionScores(const std::vector<BeatFeatures>& beats, const std::vector<ChordState>& states,
                           const KeyPosterior& key, const DecoderParameters& parameters);

}  // namespace kalderin::extended
